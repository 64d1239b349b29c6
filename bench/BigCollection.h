#pragma once
// The large collection the benchmarks share: 100,000 entries of 300-point
// words (ten strokes of 30 points, every point timed), about 300 MB of data,
// written once per process into a temporary folder.

#include <cstdio>
#include <string>
#include <vector>

#include "CollectionBuilder.h"

namespace virko::bench {

constexpr int kEntries = 100000;

// Ten strokes of 30 points, every point timed, with a two-character text.
inline WordRecord Word300(const std::string& gbk) {
    std::vector<std::vector<Point16>> strokes(10);
    for (int s = 0; s < 10; ++s)
        for (int p = 0; p < 30; ++p)
            strokes[static_cast<std::size_t>(s)].push_back(
                {static_cast<std::uint16_t>(20 + 30 * s + p % 7), static_cast<std::uint16_t>(40 + 5 * p)});
    return test::MakeWord(gbk, strokes, 12);
}

// The text of word k of `distinct` texts: two GBK characters of the first level.
inline std::string TextOf(int k) {
    return {static_cast<char>(0xB0 + (k / 94) % 39), static_cast<char>(0xA1 + k % 94),
            static_cast<char>(0xB0 + (k / 94 / 39) % 39), static_cast<char>(0xA1)};
}

// Entry i holds text i % distinct: each text recurs kEntries / distinct times.
struct BigCollection {
    test::TempDir dir;
    std::string idxPath = dir / "Big00001.IDX";
    std::string datPath = dir / "Big00001.DAT";
    std::size_t datSize = 0;

    explicit BigCollection(int distinct = 1000) {
        std::vector<test::Bytes> records;
        for (int k = 0; k < distinct; ++k) records.push_back(test::RecordBytes(Word300(TextOf(k))));
        std::vector<IdxStruct> entries(kEntries);
        std::FILE* f = std::fopen(datPath.c_str(), "wb");
        for (int i = 0; i < kEntries; ++i) {
            const test::Bytes& r = records[static_cast<std::size_t>(i % distinct)];
            entries[static_cast<std::size_t>(i)] = {0, i, i, static_cast<std::int32_t>(datSize)};
            std::fwrite(r.data(), 1, r.size(), f);
            datSize += r.size();
        }
        std::fclose(f);
        test::WriteFile(idxPath, test::IdxBytes(entries));
    }
};

}  // namespace virko::bench
