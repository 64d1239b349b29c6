// The GBK conversions of a system with iconv.

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "GbkConverter.h"

namespace virko::gbk {

namespace {

// iconv_open signals failure with this value rather than with null, so each check of a handle
// compares against it.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t Open(Direction d) { return d == Direction::GbkToUtf8 ? iconv_open("UTF-8", "GBK") : iconv_open("GBK", "UTF-8"); }

}  // namespace

Converter::Converter(Direction direction) : m_handle(Open(direction)) {}

Converter::~Converter() {
    if (static_cast<iconv_t>(m_handle) != kNoConverter) iconv_close(static_cast<iconv_t>(m_handle));
}

Converter::Stop Converter::Run(const char*& in, std::size_t& left, std::string* out) {
    const auto cd = static_cast<iconv_t>(m_handle);
    if (cd == kNoConverter) return left ? Stop::Invalid : Stop::Done;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    char buffer[1024];
    while (left > 0) {
        char* inPtr = const_cast<char*>(in);
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inPtr, &left, &outPtr, &outLeft);
        // Saved at once, because the append below may allocate and change errno before it is
        // tested.
        const int err = errno;
        in = inPtr;
        if (out) out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (r != static_cast<std::size_t>(-1)) continue;
        // A full buffer is no failure: `in` and `left` already stand past what was converted, so
        // the next pass goes on from there. Output of 3000 one-byte characters takes passes of
        // 1024, 1024 and 952 bytes.
        if (err == E2BIG) continue;  // buffer flushed above
        // EINVAL means the input ends in the middle of a character; other errors count as a bad
        // sequence, with `in` left at its first byte.
        return err == EINVAL ? Stop::Incomplete : Stop::Invalid;
    }
    return Stop::Done;
}

bool Converter::Available(Direction direction, std::string* why) {
    const iconv_t cd = Open(direction);
    if (cd == kNoConverter) {
        if (why) {
            const bool toUtf8 = direction == Direction::GbkToUtf8;
            *why = std::string("the system cannot convert ") + (toUtf8 ? "GBK to UTF-8" : "UTF-8 to GBK") + ": " +
                   std::strerror(errno);
        }
        return false;
    }
    iconv_close(cd);
    return true;
}

}  // namespace virko::gbk
