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

namespace {

// What each piece (as g_pieces cuts them) converts to alone: 0 until asked,
// then kKnown with, when it converts whole to at most three bytes, kWhole,
// their number and the bytes, and kReversible when they convert back to it.
constexpr std::uint32_t kKnown = 1u << 31, kWhole = 1u << 30, kReversible = 1u << 29;
std::atomic<std::uint32_t> g_utf8[0x80 + 0x80 * 0x100];

std::uint32_t AskUtf8(std::size_t slot, std::string_view piece) {
    static std::mutex* mutex = new std::mutex;
    static Converter* there = new Converter(Direction::GbkToUtf8);
    static Converter* back = new Converter(Direction::Utf8ToGbk);
    std::lock_guard lock(*mutex);
    std::uint32_t known = g_utf8[slot].load(std::memory_order_relaxed);
    if (known) return known;
    known = kKnown;
    std::string utf8, gbk;
    const char* in = piece.data();
    std::size_t left = piece.size();
    if (there->Run(in, left, &utf8) == Converter::Stop::Done && !utf8.empty() && utf8.size() <= 3) {
        known |= kWhole | static_cast<std::uint32_t>(utf8.size()) << 24;
        for (std::size_t k = 0; k < utf8.size(); ++k) known |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(utf8[k])) << (8 * k);
        in = utf8.data();
        left = utf8.size();
        if (back->Run(in, left, &gbk) == Converter::Stop::Done && gbk == piece) known |= kReversible;
    }
    g_utf8[slot].store(known, std::memory_order_relaxed);
    return known;
}

}  // namespace

bool GbkCodec::AppendUtf8(std::string_view gbk, std::string& out, bool* reversible) {
    // As IsValid: a text of pieces that each convert whole converts to them one after another.
    const auto* p = reinterpret_cast<const std::uint8_t*>(gbk.data());
    const std::size_t n = gbk.size(), was = out.size();
    bool same = true;
    char bytes[3];
    for (std::size_t k = 0; k < n;) {
        const std::size_t length = p[k] < 0x80 ? 1 : 2;
        std::uint32_t known = 0;
        if (k + length <= n) {
            const std::size_t slot = p[k] < 0x80 ? p[k] : 0x80 + (p[k] - 0x80) * 0x100 + p[k + 1];
            known = g_utf8[slot].load(std::memory_order_relaxed);
            if (!known) known = AskUtf8(slot, gbk.substr(k, length));
        }
        if (!(known & kWhole)) {
            out.resize(was);
            return false;
        }
        const std::size_t size = (known >> 24) & 3;
        for (std::size_t b = 0; b < size; ++b) bytes[b] = static_cast<char>((known >> (8 * b)) & 0xFF);
        out.append(bytes, size);
        same = same && (known & kReversible);
        k += length;
    }
    if (reversible) *reversible = same;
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
