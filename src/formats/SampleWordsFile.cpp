/*
 * Turns a byte buffer into a table of line starts and answers lookups both ways from it. Load
 * passes a file's bytes to Assign, which builds the table; TextOf and NumberOf then cut lines out
 * of the kept bytes without searching for CR LF again. Before the first Assign the line count is
 * 0, so both lookups find nothing.
 */
#include "SampleWordsFile.h"

#include <limits>

#include "FileIo.h"

namespace virko {

bool SampleWordsFile::Load(const std::string& path) {
    // A list beyond what 32-bit OSW numbers could ever reach is not a list.
    FileBytes file;
    // Returning here skips Assign, so a failed read leaves the earlier list in place.
    if (ReadWholeFile(path, 0x7FFFFFFF, Access::ReadOnly, file)) return false;
    Assign(std::vector<std::uint8_t>(file.data.get(), file.data.get() + file.size));
    return true;
}

void SampleWordsFile::Assign(std::vector<std::uint8_t> bytes) {
    m_bytes = std::move(bytes);
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    // Lines beyond what a signed 32-bit OSW number can name are unreachable anyway.
    constexpr std::size_t kMaxLines = std::numeric_limits<std::int32_t>::max();
    // The bytes A B CR LF C CR LF give starts 0, 4 and 7, so two lines; text after the last CR LF
    // is no line.
    for (std::size_t i = 0; i + 1 < m_bytes.size() && m_lineStarts.size() <= kMaxLines; ++i) {
        if (m_bytes[i] == 13 && m_bytes[i + 1] == 10) m_lineStarts.push_back(i + 2);
    }
    m_nLines = static_cast<std::int32_t>(m_lineStarts.size() - 1);
}

std::optional<std::string> SampleWordsFile::TextOf(std::int32_t k) const {
    if (k < 0 || k >= m_nLines) return std::nullopt;
    const std::size_t begin = m_lineStarts[static_cast<std::size_t>(k)];
    const std::size_t end = m_lineStarts[static_cast<std::size_t>(k) + 1] - 2;  // at the CR
    return std::string(reinterpret_cast<const char*>(m_bytes.data()) + begin, end - begin);
}

std::int32_t SampleWordsFile::NumberOf(std::string_view text) const {
    const char* data = reinterpret_cast<const char*>(m_bytes.data());
    for (std::int32_t k = 0; k < m_nLines; ++k) {
        const std::size_t begin = m_lineStarts[static_cast<std::size_t>(k)];
        const std::size_t end = m_lineStarts[static_cast<std::size_t>(k) + 1] - 2;
        if (std::string_view(data + begin, end - begin) == text) return k;
    }
    return -1;
}

// Applies the same pair rule as Assign without storing anything, and limits the result to the
// 32-bit maximum instead of letting it wrap.
std::int32_t SampleWordsFile::CountLines(const std::uint8_t* data, std::size_t size) {
    if (!data) return 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == 13 && data[i + 1] == 10) ++count;
    }
    constexpr std::size_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

}  // namespace virko
