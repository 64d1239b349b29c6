#pragma once
// The system's conversion between GBK and UTF-8, under the codec
// (GbkCodec.cpp): iconv where there is one (GbkConverterIconv.cpp); another
// system is one more file of this interface.

#include <cstddef>
#include <string>

namespace virko::gbk {

enum class Direction { GbkToUtf8, Utf8ToGbk };

// One conversion of one direction. It keeps state: one thread uses it at a
// time. One the system cannot make converts nothing (every byte is bad).
class Converter {
public:
    explicit Converter(Direction direction);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    enum class Stop { Done, Invalid, Incomplete };
    // Converts as much of [in, in + left) as it can, appending to `out` (or
    // dropping the output when it is null); on a bad sequence `in` points at
    // its first byte.
    Stop Run(const char*& in, std::size_t& left, std::string* out);

    // Whether the system can convert this way; `why` says what it cannot.
    static bool Available(Direction direction, std::string* why);

private:
    void* m_handle;
};

}  // namespace virko::gbk
