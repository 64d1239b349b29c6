#include "GbkCodec.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "GbkConverter.h"

namespace virko {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

using gbk::Converter;
using gbk::Direction;

// One conversion per thread and direction: a conversion keeps state.
Converter& GbkToUtf8() {
    thread_local Converter c(Direction::GbkToUtf8);
    return c;
}

Converter& Utf8ToGbk() {
    thread_local Converter c(Direction::Utf8ToGbk);
    return c;
}

}  // namespace

bool GbkCodec::Available(std::string* why) {
    return Converter::Available(Direction::GbkToUtf8, why) && Converter::Available(Direction::Utf8ToGbk, why);
}

GbkDecodeResult GbkCodec::ToUtf8(std::string_view gbk) {
    GbkDecodeResult result;
    result.utf8.reserve(gbk.size() * 3 / 2 + 3);
    const char* in = gbk.data();
    std::size_t left = gbk.size();
    Converter& conv = GbkToUtf8();
    while (left > 0) {
        if (conv.Run(in, left, &result.utf8) == Converter::Stop::Done) break;
        // A bad or cut-off byte: mark it and resync on the next byte, which may
        // well start a good character (an ASCII byte after a stray lead byte).
        result.utf8.append(kReplacement);
        result.valid = false;
        ++in;
        --left;
    }
    return result;
}

namespace {

// What the conversion said of each piece of text it was given alone: a byte
// below 0x80, or a byte from 0x80 on with the byte after it. 0 until asked,
// then 1 (converted whole) or 2 (not). Shared by all threads.
std::atomic<std::uint8_t> g_pieces[0x80 + 0x80 * 0x100];

bool ConvertsWhole(std::string_view text) {
    const char* in = text.data();
    std::size_t left = text.size();
    return GbkToUtf8().Run(in, left, nullptr) == Converter::Stop::Done;
}

// What the conversion says of a piece not asked of before: by one converter
// for all threads, each piece once, as threads that start together meet the
// same pieces first.
std::uint8_t AskPiece(std::size_t slot, std::string_view piece) {
    // Never destroyed, for threads still checking while the program exits.
    static std::mutex* mutex = new std::mutex;
    static Converter* converter = new Converter(Direction::GbkToUtf8);
    std::lock_guard lock(*mutex);
    std::uint8_t known = g_pieces[slot].load(std::memory_order_relaxed);
    if (!known) {
        const char* in = piece.data();
        std::size_t left = piece.size();
        known = converter->Run(in, left, nullptr) == Converter::Stop::Done ? 1 : 2;
        g_pieces[slot].store(known, std::memory_order_relaxed);
    }
    return known;
}

}  // namespace

bool GbkCodec::IsValid(std::string_view gbk) {
    // Text made of pieces that each convert whole converts whole: the length
    // of a GBK character is told by its first byte, and each piece ends where
    // a character does. Only text with a piece that does not is given to the
    // conversion as a whole, for the exact answer.
    const auto* p = reinterpret_cast<const std::uint8_t*>(gbk.data());
    const std::size_t n = gbk.size();
    for (std::size_t k = 0; k < n;) {
        const std::size_t length = p[k] < 0x80 ? 1 : 2;
        if (k + length > n) return ConvertsWhole(gbk);
        const std::size_t slot = p[k] < 0x80 ? p[k] : 0x80 + (p[k] - 0x80) * 0x100 + p[k + 1];
        std::uint8_t known = g_pieces[slot].load(std::memory_order_relaxed);
        if (!known) known = AskPiece(slot, gbk.substr(k, length));
        if (known != 1) return ConvertsWhole(gbk);
        k += length;
    }
    return true;
}

bool GbkCodec::FromUtf8(std::string_view utf8, std::string& gbk) {
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    if (Utf8ToGbk().Run(in, left, &out) != Converter::Stop::Done) return false;
    gbk = std::move(out);
    return true;
}

}  // namespace virko
