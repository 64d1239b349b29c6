#pragma once
// The sample-words list: GBK text, one word per line, every line ended by CR LF.
// Line k is the text of OSW number k.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace virko {

constexpr const char* kSampleWordsFileName = "VIRKO2008-SampleWords.OSW";

class SampleWordsFile {
public:
    // Reads the whole file; false when it cannot be opened or read.
    bool Load(const std::string& path);
    void Assign(std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // Number of CR LF pairs.
    std::int32_t LineCount() const { return m_nLines; }
    // Bytes of line k without its CR LF, or nothing when k is not a line.
    std::optional<std::string> TextOf(std::int32_t k) const;
    // Number of the first line whose bytes equal `text`, or -1.
    std::int32_t NumberOf(std::string_view text) const;

    static std::int32_t CountLines(const std::uint8_t* data, std::size_t size);

private:
    std::vector<std::uint8_t> m_bytes;
    std::int32_t m_nLines = 0;
    // Start of line k, and one more entry just past the last CR LF: line k ends
    // at the CR two bytes before m_lineStarts[k + 1].
    std::vector<std::size_t> m_lineStarts;
};

}  // namespace virko
