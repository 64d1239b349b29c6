#pragma once
// GBK <-> UTF-8, strictly: the one place where text leaves or enters GBK.

#include <cstdint>
#include <string>
#include <string_view>

namespace virko {

struct GbkDecodeResult {
    std::string utf8;   // bytes without a character become U+FFFD
    bool valid = true;  // false when any byte had to be replaced
};

class GbkCodec {
public:
    // Whether the system can convert both ways; `why` says what it cannot.
    // Without that every byte reads as bad and no text can be written.
    static bool Available(std::string* why = nullptr);
    static GbkDecodeResult ToUtf8(std::string_view gbk);
    static GbkDecodeResult ToUtf8(const std::uint8_t* gbk, std::size_t n) {
        return ToUtf8(std::string_view(reinterpret_cast<const char*>(gbk), n));
    }
    // What ToUtf8(gbk).valid says, without the text.
    static bool IsValid(std::string_view gbk);
    // Appends the UTF-8 of `gbk` to `out` when each of its characters
    // converts alone (nearly every text), through a table that learns each
    // character once: no conversion and nothing allocated for a text met
    // again. `reversible` says whether FromUtf8 gives `gbk` back. False, and
    // `out` as it was, when one does not: ToUtf8 says what becomes of it.
    static bool AppendUtf8(std::string_view gbk, std::string& out, bool* reversible = nullptr);
    // False when the text holds a character GBK has no bytes for (or is not UTF-8).
    static bool FromUtf8(std::string_view utf8, std::string& gbk);
};

}  // namespace virko
