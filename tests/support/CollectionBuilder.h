#pragma once
// Writes collections for tests byte by byte: index, data, segmentation and
// sample-words files in a temporary folder that is removed afterwards.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/IdxStruct.h"
#include "document/WordRecord.h"

namespace virko::test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes LE16(std::uint16_t v);
Bytes LE32(std::uint32_t v);

// A word of the given GBK content with strokes, each point timed with `delay`
// milliseconds (0 for the first point of the word).
WordRecord MakeWord(const std::string& contentGbk, const std::vector<std::vector<Point16>>& strokes,
                    std::uint32_t delay = 10);

// An index and data file pair holding `words`, entry i pointing at record i and
// carrying OSW number osw[i] (i when osw is shorter).
struct Collection {
    Bytes idx;
    Bytes dat;
    std::vector<IdxStruct> entries;
};
Collection BuildCollection(const std::vector<WordRecord>& words, const std::vector<std::int32_t>& osw = {});
void WriteCollection(const Collection& c, const std::string& idxPath, const std::string& datPath);

// One box of a stored segmentation.
struct SgmBox {
    std::int32_t index, top, bottom, left, right;
    std::vector<std::int32_t> strokes;
};
Bytes SgmWordBytes(const std::vector<SgmBox>& boxes);
// An SDX file whose record k points at sgmOffsets[k], with the given OSW numbers.
Bytes SdxBytes(const std::vector<std::int32_t>& sgmOffsets, const std::vector<std::int32_t>& osw = {},
               std::int32_t countOverride = -1);

// GBK bytes of a UTF-8 text (the test aborts on text GBK cannot hold).
std::string Gbk(const std::string& utf8);

}  // namespace virko::test
