#include "GbkCodec.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace virko {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One conversion descriptor per thread and direction: iconv_t keeps state and
// must not be shared between threads. One the system cannot make converts
// nothing: every byte is bad (GbkCodec::Available tells beforehand).
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != kNoConverter) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    enum class Stop { Done, Invalid, Incomplete };

    // Converts as much of [in, in + left) as it can, appending to `out`; on a bad
    // sequence `in` points at its first byte.
    Stop Run(const char*& in, std::size_t& left, std::string& out) { return Run(in, left, &out); }
    // The same with the output dropped (out null).
    Stop Run(const char*& in, std::size_t& left, std::string* out) {
        if (m_cd == kNoConverter) return left ? Stop::Invalid : Stop::Done;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
        char buffer[1024];
        while (left > 0) {
            char* inPtr = const_cast<char*>(in);
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(m_cd, &inPtr, &left, &outPtr, &outLeft);
            const int err = errno;
            in = inPtr;
            if (out) out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (err == E2BIG) continue;  // buffer flushed above
            return err == EINVAL ? Stop::Incomplete : Stop::Invalid;
        }
        return Stop::Done;
    }

private:
    iconv_t m_cd;
};

Converter& GbkToUtf8() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

Converter& Utf8ToGbk() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

}  // namespace

bool GbkCodec::Available(std::string* why) {
    for (const auto& [to, from] : {std::pair{"UTF-8", "GBK"}, std::pair{"GBK", "UTF-8"}}) {
        const iconv_t cd = iconv_open(to, from);
        if (cd == kNoConverter) {
            if (why) *why = std::string("the system cannot convert ") + from + " to " + to + ": " + std::strerror(errno);
            return false;
        }
        iconv_close(cd);
    }
    return true;
}

GbkDecodeResult GbkCodec::ToUtf8(std::string_view gbk) {
    GbkDecodeResult result;
    result.utf8.reserve(gbk.size() * 3 / 2 + 3);
    const char* in = gbk.data();
    std::size_t left = gbk.size();
    Converter& conv = GbkToUtf8();
    while (left > 0) {
        if (conv.Run(in, left, result.utf8) == Converter::Stop::Done) break;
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
    static Converter* converter = new Converter("UTF-8", "GBK");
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
    if (Utf8ToGbk().Run(in, left, out) != Converter::Stop::Done) return false;
    gbk = std::move(out);
    return true;
}

}  // namespace virko
