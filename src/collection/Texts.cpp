/*
 * Swaps source texts for the host's through one shared, atomically held lookup.
 */
#include "Texts.h"

#include <atomic>

namespace virko {

namespace {
std::atomic<TextLookup> g_lookup{nullptr};
}

void SetTextLookup(TextLookup lookup) { g_lookup.store(lookup, std::memory_order_release); }

const char* Text(const char* source) {
    const TextLookup lookup = g_lookup.load(std::memory_order_acquire);
    // A null source comes back as null, without reaching the lookup.
    if (!lookup || !source) return source;
    const char* shown = lookup(source);
    return shown ? shown : source;
}

}  // namespace virko
