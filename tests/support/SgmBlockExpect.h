#pragma once
// Two SGM blocks the parser made compared field by field, for the tests
// that parse one block in more than one way.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/SgmFile.h"

namespace virko {

inline void ExpectSameBlock(const SgmBlock& a, const SgmBlock& b, const std::string& what) {
    EXPECT_EQ(a.end, b.end) << what;
    EXPECT_EQ(a.countRead, b.countRead) << what;
    EXPECT_EQ(a.count, b.count) << what;
    EXPECT_EQ(a.faultAt, b.faultAt) << what;
    EXPECT_EQ(a.faultIndex, b.faultIndex) << what;
    EXPECT_EQ(a.faultStrokes, b.faultStrokes) << what;
    EXPECT_EQ(a.endAt, b.endAt) << what;
    EXPECT_EQ(a.characterAt, b.characterAt) << what;
    ASSERT_EQ(a.characters.size(), b.characters.size()) << what;
    for (std::size_t k = 0; k < a.characters.size(); ++k) {
        const SgmCharacter &x = a.characters[k], &y = b.characters[k];
        EXPECT_EQ(std::vector<std::int32_t>({x.index, x.top, x.bottom, x.left, x.right}),
                  std::vector<std::int32_t>({y.index, y.top, y.bottom, y.left, y.right}))
            << what << " character " << k;
        EXPECT_EQ(x.strokes, y.strokes) << what << " character " << k;
    }
}

}  // namespace virko
