// CASIA .pot read: both orders of the tag bytes, each sample one word of one
// box, and a damaged file refused at its sample and byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/interchange/PotReader.h"

namespace virko {
namespace {

using Strokes = std::vector<std::vector<std::pair<int, int>>>;

// Low byte first. Negative values come out as two's complement: -1 as FF FF, -7 as F9 FF.
void Put16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// One sample as the format lays it out, its code lead byte high.
std::string Sample(std::uint16_t code, const Strokes& strokes, PotTagOrder order) {
    // The layout is size, four tag bytes, stroke count, then points, so the first point lies at
    // offset 8. The damage cases patch by these offsets.
    std::string body;
    const auto lead = static_cast<char>(code >> 8), trail = static_cast<char>(code & 0xFF);
    body += order == PotTagOrder::TrailFirst ? trail : lead;
    body += order == PotTagOrder::TrailFirst ? lead : trail;
    body += std::string(2, '\0');
    Put16(body, static_cast<int>(strokes.size()));
    for (const auto& s : strokes) {
        for (auto [x, y] : s) Put16(body, x), Put16(body, y);
        // The pair (-1, 0) ends a stroke, and (-1, -1) after the last one ends the sample. A
        // stroke without points is just its end pair.
        Put16(body, -1), Put16(body, 0);
    }
    Put16(body, -1), Put16(body, -1);
    std::string out;
    // The size includes its own two bytes: one stroke of one point has a body of 18 bytes and
    // states 20.
    Put16(out, static_cast<int>(body.size() + 2));
    return out + body;
}

constexpr std::uint16_t kWo = 0xCED2, kMen = 0xC3C7, kKao = 0x8140;  // 我 们 丂

// The empty stroke in the middle must keep its place, so that the later stroke stays number 2.
const Strokes kWoStrokes = {{{10, 20}, {30, 5}}, {}, {{7, 40}}};
const Strokes kMenStrokes = {{{100, 100}}};

class PotOrders : public ::testing::TestWithParam<PotTagOrder> {};

TEST_P(PotOrders, EachSampleIsAWordOfOneBox) {
    const PotTagOrder order = GetParam();
    const std::string file = Sample(kWo, kWoStrokes, order) + Sample(kMen, kMenStrokes, order);
    std::string why;
    // Read in the wrong order the codes would be 0xD2CE and 0xC7C3, neither of which is in the
    // list.
    const std::set<std::uint16_t> words = {kWo, kMen};
    EXPECT_EQ(ChoosePotTagOrder(file, &words, why), order) << why;
    EXPECT_NE(why.find("sample words"), std::string::npos) << why;

    std::vector<ImportedWord> out;
    ASSERT_FALSE(ReadPot(file, "a.pot", order, out));
    ASSERT_EQ(out.size(), 2u);
    const ImportedWord& w = out[0];
    EXPECT_EQ(w.record.content, (std::vector<std::uint8_t>{0xCE, 0xD2}));
    EXPECT_EQ(w.Where(), "a.pot: sample 1");
    ASSERT_EQ(w.record.strokes.size(), 3u);
    EXPECT_EQ(w.record.strokes[0].size(), 2u);
    EXPECT_TRUE(w.record.strokes[1].empty());
    EXPECT_EQ(w.record.strokes[2][0].y, 40);
    EXPECT_EQ(w.record.pointCount, 3);
    EXPECT_TRUE(w.pacedTimes);
    // Indices count through the whole word, passing over the empty stroke.
    EXPECT_EQ(w.record.markPointIndex, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(w.record.markDelayMs.front(), 0u);
    ASSERT_TRUE(w.boxes);
    ASSERT_EQ(w.boxes->characters.size(), 1u);
    const SgmCharacter& c = w.boxes->characters[0];
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.strokes, (std::vector<std::int32_t>{0, 1, 2}));
    // x runs from 7 to 30 and y from 5 to 40 over the three strokes; right and bottom are one past
    // the largest.
    EXPECT_EQ((std::vector<std::int32_t>{c.left, c.top, c.right, c.bottom}), (std::vector<std::int32_t>{7, 5, 31, 41}));
    // The second sample, read into the memory of the first, holds only what is its own.
    const ImportedWord& v = out[1];
    EXPECT_EQ(v.record.content, (std::vector<std::uint8_t>{0xC3, 0xC7}));
    EXPECT_EQ(v.Where(), "a.pot: sample 2");
    ASSERT_EQ(v.record.strokes.size(), 1u);
    ASSERT_EQ(v.record.strokes[0].size(), 1u);
    EXPECT_EQ(v.record.strokes[0][0].x, 100);
    EXPECT_EQ(v.record.pointCount, 1);
    EXPECT_EQ(v.record.markPointIndex, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(v.record.markDelayMs, (std::vector<std::uint32_t>{0}));
    ASSERT_TRUE(v.boxes);
    ASSERT_EQ(v.boxes->characters.size(), 1u);
    const SgmCharacter& d = v.boxes->characters[0];
    EXPECT_EQ(d.strokes, (std::vector<std::int32_t>{0}));
    EXPECT_EQ((std::vector<std::int32_t>{d.left, d.top, d.right, d.bottom}), (std::vector<std::int32_t>{100, 100, 101, 101}));
    EXPECT_FALSE(v.oswNumber);

    // Without a list, a code that is GBK in one order only decides.
    const std::string marked = file + Sample(kKao, kMenStrokes, order);
    EXPECT_EQ(ChoosePotTagOrder(marked, nullptr, why), order) << why;
    EXPECT_NE(why.find("only order"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Tags, PotOrders, ::testing::Values(PotTagOrder::TrailFirst, PotTagOrder::LeadFirst),
                         [](const auto& info) { return info.param == PotTagOrder::TrailFirst ? "TrailFirst" : "LeadFirst"; });

TEST(PotTagOrderChoice, SaysWhenNeitherOrderFits) {
    std::string why;
    // Both bytes are the same, so swapping changes nothing, and 0x41 is no lead byte.
    const std::string file = Sample(0x4141, kMenStrokes, PotTagOrder::TrailFirst);
    EXPECT_FALSE(ChoosePotTagOrder(file, nullptr, why));
    EXPECT_NE(why.find("neither order"), std::string::npos) << why;
}

struct Damage {
    const char* name;
    std::string second;  // the bytes of sample 2
    const char* said;
};

class PotDamaged : public ::testing::TestWithParam<Damage> {};

// A good sample of 36 bytes comes first, so the message must name sample 2 at byte 36. The good
// one isn't delivered either: ReadPot leaves the list empty on failure.
TEST_P(PotDamaged, IsRefusedAtItsSampleAndByte) {
    const std::string first = Sample(kWo, kWoStrokes, PotTagOrder::TrailFirst);
    std::vector<ImportedWord> out;
    const auto error = ReadPot(first + GetParam().second, "d.pot", PotTagOrder::TrailFirst, out);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("d.pot: sample 2 (byte " + std::to_string(first.size()) + "): ", 0), 0u) << *error;
    EXPECT_NE(error->find(GetParam().said), std::string::npos) << *error;
    EXPECT_TRUE(out.empty());
    // One at a time, the damage is said as well once the samples before it are no longer taken.
    int taken = 0;
    // Returning false declines further samples, so the count stays at 1, yet the rest of the file
    // is still checked and gives the same error.
    const auto streamed = ReadPotSamples(first + GetParam().second, "d.pot", PotTagOrder::TrailFirst, [&](ImportedWord&) {
        ++taken;
        return false;
    });
    EXPECT_EQ(streamed, error);
    EXPECT_EQ(taken, 1);
}

// Works on a copy and overwrites two bytes, low byte first, so at + 1 must lie inside the string.
std::string Patched(std::string s, std::size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
}

// 32 bytes: points at 8 and 12, the first stroke's end at 16, the third point at 20, its end at 24
// and the sample's end at 28. Defined before kDamage, which is built from it.
const std::string kMen2 = Sample(kMen, {{{1, 1}, {2, 2}}, {{3, 3}}}, PotTagOrder::TrailFirst);

// "SizeLong" appends four bytes so that the stated 36 doesn't run past the file and trip the
// earlier case instead. "EndInsideAStroke" turns the pair at 16 from (-1, 0) into (-1, -1), ending
// the sample while its first stroke is still open.
const Damage kDamage[] = {
    {"HeaderCut", kMen2.substr(0, 5), "ends inside the sample's header"},
    {"SizePastTheEnd", kMen2.substr(0, kMen2.size() - 4), "runs past the end of the file"},
    {"SizeTooSmall", Patched(kMen2, 0, 3), "less than a sample takes"},
    {"SizeShort", Patched(kMen2, 0, static_cast<int>(kMen2.size()) - 4), "strokes run past its size"},
    {"SizeLong", Patched(kMen2, 0, static_cast<int>(kMen2.size()) + 4) + std::string(4, '\0'), "not where its strokes end"},
    {"StrokeCount", Patched(kMen2, 6, 5), "says 5 strokes but holds 2"},
    {"TagNotZero", Patched(kMen2, 4, 1), "tag are not zero"},
    {"NoCode", Patched(kMen2, 2, 0x4141), "no GBK code"},
    {"OffThePad", Patched(kMen2, 8, -7), "(-7, 1) lies off the pad"},
    {"EndInsideAStroke", Patched(Patched(kMen2, 16, -1), 18, -1), "ends inside a stroke"},
};

INSTANTIATE_TEST_SUITE_P(Files, PotDamaged, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko
