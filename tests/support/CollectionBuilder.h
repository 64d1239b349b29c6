#pragma once
// The tests' one set of builders: words, collections and segmentation files
// written byte by byte as the formats lay them out, without the document's
// own encoders, in a temporary folder that is removed afterwards.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/CurrentWord.h"
#include "formats/IdxStruct.h"
#include "formats/WordRecord.h"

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
// The names in a folder: what a write left there, temporary files included.
std::set<std::string> Listing(const std::filesystem::path& dir);
inline std::set<std::string> Listing(const TempDir& dir) { return Listing(dir.path()); }
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes LE16(std::uint16_t v);
Bytes LE32(std::uint32_t v);

// GBK bytes of a UTF-8 text (the test aborts on text GBK cannot hold).
std::string Gbk(const std::string& utf8);

// ---- words ----

// A word of the given GBK content with strokes, each point timed with `delay`
// milliseconds (0 for the first point of the word).
WordRecord MakeWord(const std::string& contentGbk, const std::vector<std::vector<Point16>>& strokes,
                    std::uint32_t delay = 10);
// A word of `strokes` strokes of `pointsPerStroke` points, stroke k at x = 10 + 20k.
WordRecord Word(const std::string& utf8, int strokes = 1, int pointsPerStroke = 2);
// A word of one short stroke per point given: from the point 3 right and 4 down.
WordRecord StrokesAt(const std::string& utf8, const std::vector<Point16>& at);

// The bytes of a record in a data file.
Bytes RecordBytes(const WordRecord& w);
// A word set directly into a CurrentWord, as a decode would leave it.
void FillWord(CurrentWord& w, const std::vector<std::vector<Point16>>& strokes,
              const std::vector<std::pair<int, std::uint32_t>>& marks = {});
void SetContent(CurrentWord& w, const std::string& utf8);

// ---- collections ----

// An index file of these entries (count: the announced entry count, by default theirs).
Bytes IdxBytes(const std::vector<IdxStruct>& entries, std::int64_t count = -1);

// An index and data file pair holding `words`, entry i pointing at record i and
// carrying OSW number osw[i] (i when osw is shorter).
struct CollectionBytes {
    Bytes idx;
    Bytes dat;
    std::vector<IdxStruct> entries;
};
CollectionBytes BuildCollection(const std::vector<WordRecord>& words, const std::vector<std::int32_t>& osw = {});
void WriteCollection(const CollectionBytes& c, const std::string& idxPath, const std::string& datPath);

// ---- segmentation ----

// One box of a stored segmentation.
struct SgmBox {
    std::int32_t index, top, bottom, left, right;
    std::vector<std::int32_t> strokes;
};
Bytes SgmWordBytes(const std::vector<SgmBox>& boxes);
// An SDX file whose record k points at sgmOffsets[k], with the given OSW numbers.
Bytes SdxBytes(const std::vector<std::int32_t>& sgmOffsets, const std::vector<std::int32_t>& osw = {},
               std::int32_t countOverride = -1);

}  // namespace virko::test
