/*
 * Turns in-memory words into the bytes of index, data and segmentation files, and gives tests a
 * temporary folder to put them in. Words from Word or StrokesAt go through MakeWord, which adds
 * the timing marks; BuildCollection then lays out each one with RecordBytes, notes its offset and
 * has IdxBytes encode the index. Multi-byte integers go through LE16 and LE32, so the layout
 * doesn't depend on the host's byte order. FillWord and SetContent bypass the bytes and fill a
 * CurrentWord directly.
 */
#include "CollectionBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "formats/GbkCodec.h"

namespace virko::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    std::random_device rd;
    for (;;) {
        auto p = base / ("virko-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                         std::to_string(rd() % 100000));
        // create_directory returns false when the folder already exists, so a name clash just
        // tries the next counter value, while other failures throw. The process id keeps parallel
        // test processes apart, the counter the folders within one process.
        if (std::filesystem::create_directory(p)) {
            m_path = p;
            break;
        }
    }
}

TempDir::~TempDir() {
    // The error_code overloads keep cleanup from throwing out of the destructor; a folder that
    // can't be removed is left behind.
    std::error_code ec;
    // A test may have taken the write permission away.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Low byte first: 0x1234 becomes 34 12.
Bytes LE16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

Bytes LE32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

namespace {
void Put(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
}  // namespace

std::string Gbk(const std::string& utf8) {
    std::string out;
    if (!GbkCodec::FromUtf8(utf8, out)) throw std::runtime_error("not GBK: " + utf8);
    return out;
}

// ---- words ----

WordRecord MakeWord(const std::string& contentGbk, const std::vector<std::vector<Point16>>& strokes,
                    std::uint32_t delay) {
    WordRecord w;
    w.content.assign(contentGbk.begin(), contentGbk.end());
    w.strokes = strokes;
    std::size_t points = 0;
    for (const auto& s : strokes) points += s.size();
    w.pointCount = static_cast<std::uint16_t>(points);
    // One mark for each point, numbered through the whole word rather than per stroke: two strokes
    // of two points with delay 10 give indexes 0, 1, 2, 3 and delays 0, 10, 10, 10.
    for (std::uint16_t k = 0; k < w.pointCount; ++k) {
        w.markPointIndex.push_back(k);
        w.markDelayMs.push_back(k == 0 ? 0 : delay);
    }
    return w;
}

WordRecord Word(const std::string& utf8, int strokes, int pointsPerStroke) {
    std::vector<std::vector<Point16>> s;
    for (int k = 0; k < strokes; ++k) {
        std::vector<Point16> pts;
        // With two strokes of two points, stroke 0 is (10,10), (11,11) and stroke 1 is (30,10),
        // (31,11). Strokes stay apart in x as long as they have at most 20 points.
        for (int p = 0; p < pointsPerStroke; ++p)
            pts.push_back({static_cast<std::uint16_t>(10 + 20 * k + p), static_cast<std::uint16_t>(10 + p)});
        s.push_back(pts);
    }
    return MakeWord(Gbk(utf8), s);
}

WordRecord StrokesAt(const std::string& utf8, const std::vector<Point16>& at) {
    std::vector<std::vector<Point16>> s;
    for (Point16 p : at) s.push_back({p, {static_cast<std::uint16_t>(p.x + 3), static_cast<std::uint16_t>(p.y + 4)}});
    return MakeWord(Gbk(utf8), s);
}

Bytes RecordBytes(const WordRecord& w) {
    // The content length takes a single byte, so the content must not exceed 255 bytes. All mark
    // indexes come before all delays, and each stroke carries its own point count. A word with 2
    // content bytes and one stroke of 2 points takes 1 + 2 + 6 + 4 + 8 + 10 = 31 bytes.
    Bytes out{static_cast<std::uint8_t>(w.content.size())};
    out.insert(out.end(), w.content.begin(), w.content.end());
    Put(out, LE16(w.pointCount));
    Put(out, LE16(static_cast<std::uint16_t>(w.strokes.size())));
    Put(out, LE16(static_cast<std::uint16_t>(w.markPointIndex.size())));
    for (std::uint16_t p : w.markPointIndex) Put(out, LE16(p));
    for (std::uint32_t d : w.markDelayMs) Put(out, LE32(d));
    for (const auto& s : w.strokes) {
        Put(out, LE16(static_cast<std::uint16_t>(s.size())));
        for (Point16 p : s) Put(out, Cat({LE16(p.x), LE16(p.y)}));
    }
    return out;
}

void FillWord(CurrentWord& w, const std::vector<std::vector<Point16>>& strokes,
              const std::vector<std::pair<int, std::uint32_t>>& marks) {
    // Strokes and marks must fit the arrays of CurrentWord, as no bounds are checked here. Each
    // mark is a pair of point index and delay; without marks the word has points but a mark count
    // of 0.
    w.Clear();
    int total = 0;
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        w.strokes[s].pointCount = static_cast<std::uint16_t>(strokes[s].size());
        std::copy(strokes[s].begin(), strokes[s].end(), w.strokes[s].points);
        total += static_cast<int>(strokes[s].size());
    }
    w.strokeCount = static_cast<std::uint16_t>(strokes.size());
    w.pointCount = static_cast<std::uint16_t>(total);
    w.markCount = static_cast<std::uint16_t>(marks.size());
    for (std::size_t k = 0; k < marks.size(); ++k) {
        w.markPointIndex[k] = static_cast<std::uint16_t>(marks[k].first);
        w.markDelayMs[k] = marks[k].second;
    }
}

void SetContent(CurrentWord& w, const std::string& utf8) {
    const std::string gbk = utf8.empty() ? std::string() : Gbk(utf8);
    // The whole buffer is zeroed first, so a shorter text leaves no bytes of the previous one
    // behind its end.
    std::fill(std::begin(w.content), std::end(w.content), 0);
    w.contentLength = static_cast<std::uint8_t>(gbk.size());
    std::copy(gbk.begin(), gbk.end(), w.content);
}

// ---- collections ----

Bytes IdxBytes(const std::vector<IdxStruct>& entries, std::int64_t count) {
    // Only a negative count means the real number of entries; 0 or another value is written as
    // given, so a test can announce more or fewer than follow. Each entry takes 13 bytes, so two
    // make a file of 30.
    Bytes out = LE32(static_cast<std::uint32_t>(count >= 0 ? count : static_cast<std::int64_t>(entries.size())));
    for (const IdxStruct& e : entries) {
        out.push_back(e.state);
        Put(out, LE32(static_cast<std::uint32_t>(e.oswNumber)));
        Put(out, LE32(static_cast<std::uint32_t>(e.idxNumber)));
        Put(out, LE32(static_cast<std::uint32_t>(e.datOffset)));
    }
    return out;
}

CollectionBytes BuildCollection(const std::vector<WordRecord>& words, const std::vector<std::int32_t>& osw) {
    CollectionBytes c;
    for (std::size_t i = 0; i < words.size(); ++i) {
        IdxStruct e;
        e.oswNumber = i < osw.size() ? osw[i] : static_cast<std::int32_t>(i);
        e.idxNumber = static_cast<std::int32_t>(i);
        // The offset must be taken before the record is appended: with two records of 31 bytes the
        // entries get 0 and 31.
        e.datOffset = static_cast<std::int32_t>(c.dat.size());
        c.entries.push_back(e);
        Put(c.dat, RecordBytes(words[i]));
    }
    c.idx = IdxBytes(c.entries);
    return c;
}

void WriteCollection(const CollectionBytes& c, const std::string& idxPath, const std::string& datPath) {
    WriteFile(idxPath, c.idx);
    WriteFile(datPath, c.dat);
}

// ---- segmentation ----

Bytes SgmWordBytes(const std::vector<SgmBox>& boxes) {
    Bytes b = LE32(static_cast<std::uint32_t>(boxes.size()));
    for (const SgmBox& x : boxes) {
        // The stroke count is derived from the list, so it agrees with the indexes that follow. A
        // block of one box with two strokes takes 4 + 24 + 8 = 36 bytes.
        for (std::int32_t v : {x.index, x.top, x.bottom, x.left, x.right, static_cast<std::int32_t>(x.strokes.size())})
            Put(b, LE32(static_cast<std::uint32_t>(v)));
        for (std::int32_t s : x.strokes) Put(b, LE32(static_cast<std::uint32_t>(s)));
    }
    return b;
}

Bytes SdxBytes(const std::vector<std::int32_t>& sgmOffsets, const std::vector<std::int32_t>& osw,
               std::int32_t countOverride) {
    Bytes b = LE32(static_cast<std::uint32_t>(countOverride >= 0 ? countOverride
                                                                  : static_cast<std::int32_t>(sgmOffsets.size())));
    for (std::size_t k = 0; k < sgmOffsets.size(); ++k) {
        // Missing OSW numbers fall back to the record's position: two offsets with osw {5} give 5
        // and 1. Each record is four 32-bit values, the first written as 0.
        const std::int32_t o = k < osw.size() ? osw[k] : static_cast<std::int32_t>(k);
        for (std::int32_t v : {0, o, static_cast<std::int32_t>(k), sgmOffsets[k]})
            Put(b, LE32(static_cast<std::uint32_t>(v)));
    }
    return b;
}

}  // namespace virko::test
