/*
 * Checks how the recogniser fits ink into the model's frame, reads model files and scores groups
 * of strokes. The middle part builds small models in memory: a list of ModelClass goes through
 * ModelBytes, gets its first word from SealSize, is written by the ModelFile fixture and then
 * opened by CRecognizer and often by CStrokeCounts too, whose counts and error texts have to
 * agree. Sealing must come after the last change of length, or the size check answers before the
 * check a test is after. The last part runs fixture characters through the installed model, at
 * several sizes and places and from several threads at once.
 */
#include <gtest/gtest.h>

#include <numeric>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CollectionBuilder.h"
#include "RecognitionSupport.h"
#include "formats/GbkCodec.h"
#include "recognition/CRecognizer.h"

namespace virko {
namespace {

using test::Bytes;
using test::Gbk;

// The position of a stroke in the list is the index by which the tests name it in a group: {0, 2}
// means the first and the third.
std::unique_ptr<CurrentWord> NewWord(const std::vector<std::vector<Point16>>& strokes) {
    auto w = std::make_unique<CurrentWord>();  // ~190 KB: never on the stack
    test::FillWord(*w, strokes);
    return w;
}

// A missing fixture file fails the running test inside LoadGlyph. The word's text is not set here,
// as these tests hand over strokes and compare the characters that come back.
std::unique_ptr<CurrentWord> GlyphWord(const std::string& utf8, const test::Layout& layout = {}) {
    auto w = std::make_unique<CurrentWord>();
    test::WriteGlyphs(*w, {test::LoadGlyph(utf8)}, layout);
    return w;
}

// The group of the whole word, in writing order; a word without strokes gives an empty group.
std::vector<int> AllStrokes(const CurrentWord& w) {
    std::vector<int> v;
    for (int s = 0; s < w.strokeCount; ++s) v.push_back(s);
    return v;
}

// Keeps the order of the candidates and drops their scores, so that a test can compare with plain
// literals and a failure prints readable characters.
std::vector<std::string> Texts(const std::vector<Candidate>& c) {
    std::vector<std::string> out;
    for (const Candidate& x : c) out.push_back(GbkCodec::ToUtf8(x.gbk).utf8);
    return out;
}

// ---- the fit into the model's frame ----

struct FitCase {
    const char* name;
    // Left, top, right, bottom in pixels: {10, 20, 110, 70} is 100 wide and 50 high.
    InkBox box;
    int frame;
    // The share of the frame that the longer side of the box takes, 1.0 being all of it.
    double fill;
    // Frame units per pixel, fill * frame / longer side: 0.5 * 1000 / 200 = 2.5 for the tall box.
    // A single point has no longer side and keeps 1.0.
    double scale;
    std::vector<std::pair<Point16, std::pair<int, int>>> points;  // pixel -> frame
};

// googletest finds this overload through the type's namespace and prints the case's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FrameFitCases : public ::testing::TestWithParam<FitCase> {};

// The scale is compared as a double, the mapped points as whole numbers, so the rounding is tested
// along with the fit.
TEST_P(FrameFitCases, MapsPixelsWhereExpected) {
    const FitCase& c = GetParam();
    const FrameFit f = FitToFrame(c.box, c.frame, c.fill);
    EXPECT_DOUBLE_EQ(f.scale, c.scale);
    for (const auto& [in, out] : c.points) {
        EXPECT_EQ(f.X(in.x), out.first) << "x of (" << in.x << ", " << in.y << ")";
        EXPECT_EQ(f.Y(in.y), out.second) << "y of (" << in.x << ", " << in.y << ")";
    }
}

// The shorter side is centred by sharing out what is left of the frame. The tall box is 50 * 2.5 =
// 125 wide in the frame, which leaves 437.5 on either side, so its edges at 437.5 and 562.5 are
// expected rounded up to 438 and 563.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FrameFitCases,
    ::testing::Values(
        // Wider than high: the width fills the frame, the height is centred; y stays downwards.
        FitCase{"Wide", {10, 20, 110, 70}, 1000, 1.0, 10.0,
                {{{10, 20}, {0, 250}}, {{110, 70}, {1000, 750}}, {{60, 45}, {500, 500}}, {{10, 70}, {0, 750}}}},
        // Higher than wide, with a margin: the height takes half the frame.
        FitCase{"TallWithMargin", {0, 0, 50, 200}, 1000, 0.5, 2.5,
                {{{0, 0}, {438, 250}}, {{50, 200}, {563, 750}}, {{25, 100}, {500, 500}}}},
        // The default frame and fill.
        FitCase{"Square", {100, 100, 300, 300}, kModelFrame, kModelFill, kModelFill * kModelFrame / 200,
                {{{100, 100}, {150, 150}}, {{300, 300}, {850, 850}}, {{200, 100}, {500, 150}}}},
        // A flat line is not stretched upwards: it keeps its place in the middle.
        FitCase{"FlatLine", {100, 40, 300, 40}, 1000, 0.7, 3.5, {{{100, 40}, {150, 500}}, {{300, 40}, {850, 500}}}},
        FitCase{"UprightLine", {30, 10, 30, 110}, 300, 1.0, 3.0, {{{30, 10}, {150, 0}}, {{30, 110}, {150, 300}}}},
        // A single point: nothing to scale, it goes to the centre.
        FitCase{"SinglePoint", {7, 9, 7, 9}, 1000, 0.7, 1.0, {{{7, 9}, {500, 500}}}},
        FitCase{"PointAtTheFarCorner", {65535, 65535, 65535, 65535}, 1000, 0.7, 1.0, {{{65535, 65535}, {500, 500}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- model files ----

struct ModelClass {
    // The class's name in the file, where it has 15 bytes and an ending zero; ModelBytes cuts off
    // what is longer.
    std::string utf8;
    // The score before any feature is added.
    float bias;
    // Index and weight, written in the order given here. A model is accepted only with rising
    // indices, so the list has to be sorted unless the refusal is what is tested.
    std::vector<std::pair<std::int32_t, float>> features;
};

// Carries the bits over unchanged, so NaN and the infinities reach the file as they are.
Bytes F32(float f) { return test::LE32(std::bit_cast<std::uint32_t>(f)); }

// A model file as zinnia writes one, but for its first word (SealSize).
Bytes ModelBytes(const std::vector<ModelClass>& classes) {
    // The header's three words: a zero that SealSize fills in later, the format version 1 and the
    // number of classes.
    Bytes out = test::Cat({test::LE32(0), test::LE32(1), test::LE32(static_cast<std::uint32_t>(classes.size()))});
    for (const ModelClass& c : classes) {
        // Zero-filled, with at most 15 bytes copied in, so at least one zero ends the name.
        Bytes name(16, 0);
        std::memcpy(name.data(), c.utf8.data(), std::min<std::size_t>(c.utf8.size(), 15));
        out.insert(out.end(), name.begin(), name.end());
        // The loop over a single element gives the temporary a name: begin() and end() must come
        // from the same vector, which two calls of F32 would not give.
        for (const Bytes& b : {F32(c.bias)}) out.insert(out.end(), b.begin(), b.end());
        for (const auto& [index, weight] : c.features)
            for (const Bytes& b : {test::LE32(static_cast<std::uint32_t>(index)), F32(weight)})
                out.insert(out.end(), b.begin(), b.end());
        // The end node, index -1 with weight 0, closes the class's features. A class thus takes 16
        // + 4 + 8 bytes and 8 more for each feature, which the byte offsets in the damage tests
        // rely on.
        for (const Bytes& b : {test::LE32(0xFFFFFFFFu), F32(0)}) out.insert(out.end(), b.begin(), b.end());
    }
    // Not yet a valid file, since the first word is still zero. kTinyModel comes to 12 + 28 + 36 +
    // 36 + 28 = 140 bytes.
    return out;
}

// The first word: the magic number xor the file's size.
void SealSize(Bytes& b) {
    // Depends on the length alone, so changing bytes in place keeps the seal while adding or
    // removing any calls for a new one. The buffer must hold at least 4 bytes, as the word is
    // copied over its start.
    const Bytes magic = test::LE32(0x0ef71821u ^ static_cast<std::uint32_t>(b.size()));
    std::copy(magic.begin(), magic.end(), b.begin());
}

// zinnia's feature 2000000 is the number of strokes: 一 falls and 二 rises with it.
const std::vector<ModelClass> kTinyModel = {
    {"\xF0\xA0\xAE\xB7", 2.0f, {}},  // U+20BB7: no GBK bytes
    {"一", 0.0f, {{2000000, -1.0f}}},
    {"二", -3.0f, {{2000000, 1.0f}}},
    {"十", -10.0f, {}},
};

// Shared by the tests that open models of their own making. googletest builds a new fixture for
// every test, so each starts with its own directory.
class ModelFile : public ::testing::Test {
protected:
    // The name is fixed: a second call within a test writes to the same path, which the test of
    // the large model uses to swap in a damaged file.
    std::string Write(const Bytes& b) {
        const std::string path = dir / "tiny.model";
        test::WriteFile(path, b);
        return path;
    }
    test::TempDir dir;
};

// A score is the bias plus each feature's value times its weight. With nothing but the stroke
// count in kTinyModel, the expected numbers can be worked out by hand and do not depend on the
// shape of the ink.
TEST_F(ModelFile, ScoresFollowTheModelsWeightsAndGbkDropsWhatItCannotHold) {
    Bytes b = ModelBytes(kTinyModel);
    SealSize(b);
    const CRecognizer::Opened opened = CRecognizer::Open(Write(b));
    ASSERT_TRUE(opened.recognizer) << opened.error;
    const CRecognizer& r = *opened.recognizer;
    // Counts the class without GBK bytes as well, though it never appears among the candidates.
    EXPECT_EQ(r.ClassCount(), 4);
    EXPECT_TRUE(r.Knows(Gbk("二")));
    EXPECT_FALSE(r.Knows(Gbk("大")));

    const auto w = NewWord({{{10, 10}, {90, 12}}, {{10, 50}, {90, 52}}, {{10, 90}, {90, 88}}});
    // One stroke: 一 scores -1, 二 -2; the class without GBK bytes is dropped, not counted.
    std::vector<Candidate> c = r.Classify(*w, std::vector<int>{0}, 2);
    // With its bias of 2 the class without GBK bytes would come first. Two candidates still come
    // back for a limit of 2, so it must be left out before the list is cut to length.
    ASSERT_EQ(Texts(c), (std::vector<std::string>{"一", "二"}));
    EXPECT_DOUBLE_EQ(c[0].score, -1.0);
    EXPECT_DOUBLE_EQ(c[1].score, -2.0);
    // Three strokes: 二 scores 0, 一 -3.
    c = r.Classify(*w, std::vector<int>{0, 1, 2}, 5);
    // Five were asked for, but only three of the four classes have GBK bytes; the list is shorter
    // then and not padded.
    ASSERT_EQ(Texts(c), (std::vector<std::string>{"二", "一", "十"}));
    EXPECT_DOUBLE_EQ(c[0].score, 0.0);
    EXPECT_DOUBLE_EQ(c[1].score, -3.0);

    // A limit of 0, a group without strokes and an index beyond the word's three strokes each give
    // an empty list and no error.
    EXPECT_TRUE(r.Classify(*w, std::vector<int>{0}, 0).empty());
    EXPECT_TRUE(r.Classify(*w, std::vector<int>{}, 3).empty());
    EXPECT_TRUE(r.Classify(*w, std::vector<int>{7}, 3).empty());
}

// What the stroke count adds to a class's score is read from its count
// features alone (the one valued by the count, and the indicator of each
// count, valued 10) and matches zinnia's own scores of groups of that size.
TEST_F(ModelFile, StrokeCountTermsAreWhatTheCountAddsToTheScore) {
    // Index 2000000 is valued by the count itself, index 2000000 + n is the indicator of exactly n
    // strokes.
    const std::vector<ModelClass> model = {
        {"一", 0.0f, {{2000000, -0.5f}, {2000002, 0.25f}, {2000003, -0.125f}, {2000000 + 99, 4.0f}}},
        {"二", 1.0f, {}},
    };
    Bytes b = ModelBytes(model);
    SealSize(b);
    const CRecognizer::Opened opened = CRecognizer::Open(Write(b));
    ASSERT_TRUE(opened.recognizer) << opened.error;
    const CRecognizer& r = *opened.recognizer;
    const std::vector<double> terms = r.StrokeCountTerms(Gbk("一"));
    // The terms are indexed by the count itself, from 0 to kMaxCountedStrokes, hence one more
    // entry than the largest count.
    ASSERT_EQ(terms.size(), static_cast<std::size_t>(CRecognizer::kMaxCountedStrokes) + 1);
    EXPECT_DOUBLE_EQ(terms[1], -0.5);
    // Two strokes: 2 * -0.5 from the count and 10 * 0.25 from its indicator, 1.5 together.
    EXPECT_DOUBLE_EQ(terms[2], -1.0 + 2.5);
    EXPECT_DOUBLE_EQ(terms[3], -1.5 - 1.25);
    // No indicator for 10 strokes is in the model, so only the count's own weight is left: 10 *
    // -0.5.
    EXPECT_DOUBLE_EQ(terms[10], -5.0);
    const auto w = NewWord({{{10, 10}, {90, 12}}, {{10, 50}, {90, 52}}, {{10, 90}, {90, 88}}});
    for (int n = 1; n <= 3; ++n) {
        std::vector<int> group(static_cast<std::size_t>(n));
        std::iota(group.begin(), group.end(), 0);
        // 一 has bias 0 and no features besides those of the count, so its whole score must equal
        // the term for n.
        const std::vector<std::optional<double>> s = r.Narrow({Gbk("一")})->Scores(*w, group);
        ASSERT_TRUE(s[0]);
        EXPECT_NEAR(*s[0], terms[static_cast<std::size_t>(n)], 1e-6) << n << " strokes";
    }
    // An unknown character gives an empty list, which can be told from a known one whose terms are
    // all zero.
    EXPECT_TRUE(r.StrokeCountTerms(Gbk("大")).empty());
}

// The count a character is expected with is the one whose own indicator
// weighs most, whatever the linear weight adds; none where no indicator is
// positive, and none for a character the model does not know.
TEST_F(ModelFile, ExpectedStrokeCountIsTheCountWhoseIndicatorWeighsMost) {
    // For 一 the weights 0.25 at 2 and 0.125 at 3 compete; the 4.0 at 2000099 is larger than both
    // and must not be taken for a count.
    const std::vector<ModelClass> model = {
        {"一", 0.0f, {{2000000, 0.5f}, {2000002, 0.25f}, {2000003, 0.125f}, {2000000 + 99, 4.0f}}},
        {"二", 0.0f, {{17, 2.0f}, {2000000, -0.5f}, {2000001, 0.0625f}, {2000005, 0.03125f}}},
        {"三", 0.0f, {{2000000, 1.0f}, {2000002, -0.25f}}},
        {"十", 1.0f, {}},
    };
    Bytes b = ModelBytes(model);
    SealSize(b);
    const CRecognizer::Opened opened = CRecognizer::Open(Write(b));
    ASSERT_TRUE(opened.recognizer) << opened.error;
    const CRecognizer& r = *opened.recognizer;
    EXPECT_EQ(r.ExpectedStrokeCount(Gbk("一")), 2);  // not 3, which scores more with the linear weight
    EXPECT_EQ(r.ExpectedStrokeCount(Gbk("二")), 1);  // not 5, which the linear weight favours
    // 0 stands for no expectation: 三 has only a negative indicator, 十 has no count features, and 大
    // is not in the model. A caller cannot tell these cases apart by the result.
    EXPECT_EQ(r.ExpectedStrokeCount(Gbk("三")), 0);
    EXPECT_EQ(r.ExpectedStrokeCount(Gbk("十")), 0);
    EXPECT_EQ(r.ExpectedStrokeCount(Gbk("大")), 0);
    // CStrokeCounts reads the same file by itself, without a recogniser, and has to reach the same
    // answers, the zeros included.
    const CStrokeCounts::Opened counts = CStrokeCounts::Open(Write(b));
    ASSERT_TRUE(counts.counts) << counts.error;
    for (const char* c : {"一", "二", "三", "十", "大"}) EXPECT_EQ(counts.counts->Expected(Gbk(c)), r.ExpectedStrokeCount(Gbk(c))) << c;
}

// A model many times the buffer CStrokeCounts reads it through: classes and
// their features cross the buffer's ends, and every count is the full
// open's; a damage in its last class is refused as the full open refuses it.
TEST_F(ModelFile, StrokeCountsOfAModelLargerThanTheirBufferAreTheFullOpensCounts) {
    std::vector<ModelClass> model;
    std::vector<std::string> texts;
    for (int k = 0; k < 3000; ++k) {
        // Walks the GBK rows from B0A1, 94 characters to a row: k = 93 gives B0FE, k = 94 goes on
        // at B1A1 and the last, k = 2999, is CFF6.
        const int code = 0xB0A1 + (k / 94) * 256 + k % 94;
        // Lead byte first and no ending zero, which is why the length 2 is passed wherever the
        // array is read.
        const char gbk[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
        texts.push_back(std::string(gbk, 2));
        ModelClass c{GbkCodec::ToUtf8(std::string_view(gbk, 2)).utf8, 0.5f, {}};
        // The indices rise by 13 and stay below 400, so the count features added afterwards keep
        // the order. The number of features changes with k, which makes classes of different
        // lengths and lets the buffer end at different places within them.
        for (int f = 0; f < 25 + k % 7; ++f) c.features.push_back({f * 13 + k % 5, 0.25f * static_cast<float>(f % 3)});
        c.features.push_back({2000000, 0.5f});
        // Within a class the weights all differ, because n stays below 11 and 7 shares no factor
        // with 11; the heaviest indicator is therefore never a tie.
        for (int n = 1; n <= 1 + k % 9; ++n) c.features.push_back({2000000 + n, static_cast<float>((n * 7 + k) % 11)});
        model.push_back(std::move(c));
    }
    Bytes b = ModelBytes(model);
    SealSize(b);
    // Guards the point of the test: should the classes above be made smaller, this fails before
    // the file fits into too few buffers.
    ASSERT_GT(b.size(), 3u * 256 * 1024);
    const std::string path = Write(b);
    const CRecognizer::Opened full = CRecognizer::Open(path);
    ASSERT_TRUE(full.recognizer) << full.error;
    const CStrokeCounts::Opened counts = CStrokeCounts::Open(path);
    ASSERT_TRUE(counts.counts) << counts.error;
    int counted = 0;
    for (const std::string& g : texts) {
        ASSERT_EQ(counts.counts->Expected(g), full.recognizer->ExpectedStrokeCount(g)) << GbkCodec::ToUtf8(g).utf8;
        counted += counts.counts->Expected(g) > 0;
    }
    // Agreement on zeros alone would prove little. Only a few classes have no positive indicator,
    // such as k = 81, whose single weight is (7 + 81) % 11 = 0.
    EXPECT_GT(counted, 2500);

    const std::uint32_t nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    // The file ends with the 8 bytes of the last end node, so the 4 bytes before them are the
    // weight of the last class's last feature. They are overwritten in place, lowest byte first,
    // and the seal stays right.
    for (int k = 0; k < 4; ++k) b[b.size() - 12 + k] = static_cast<std::uint8_t>(nan >> (8 * k));
    Write(b);
    const CRecognizer::Opened refused = CRecognizer::Open(path);
    ASSERT_FALSE(refused.recognizer);
    const CStrokeCounts::Opened refusedCounts = CStrokeCounts::Open(path);
    EXPECT_FALSE(refusedCounts.counts);
    EXPECT_EQ(refusedCounts.error, refused.error);
    // Classes are numbered from 1 in the message, and this one can be named only after reading
    // through to the end of the file.
    EXPECT_NE(refused.error.find("(class 3000)"), std::string::npos) << refused.error;
}

TEST_F(ModelFile, NarrowScoresEqualTheFullModelsInTheOrderAsked) {
    Bytes b = ModelBytes(kTinyModel);
    SealSize(b);
    const CRecognizer::Opened opened = CRecognizer::Open(Write(b));
    ASSERT_TRUE(opened.recognizer) << opened.error;
    const auto w = NewWord({{{10, 10}, {90, 12}}, {{10, 50}, {90, 52}}});
    // Asks for one character the model lacks and for one twice: each request keeps its own place
    // in the result.
    const std::unique_ptr<CNarrowRecognizer> n =
        opened.recognizer->Narrow({Gbk("二"), Gbk("大"), Gbk("一"), Gbk("二")});
    const std::vector<std::optional<double>> s = n->Scores(*w, std::vector<int>{0, 1});
    ASSERT_EQ(s.size(), 4u);
    // Two strokes: -3 + 2 = -1 for 二 and 0 - 2 = -2 for 一. These values are exact in binary, so
    // they can be compared without a tolerance.
    EXPECT_EQ(s[0], std::optional<double>(-1.0));
    EXPECT_EQ(s[1], std::nullopt);  // not in the model
    EXPECT_EQ(s[2], std::optional<double>(-2.0));
    EXPECT_EQ(s[3], std::optional<double>(-1.0));
    // Without strokes there is no score for anyone, known to the model or not.
    for (const std::optional<double>& x : n->Scores(*w, std::vector<int>{})) EXPECT_EQ(x, std::nullopt);
}

struct DamageCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*damage)(Bytes&);
    bool sealed;  // the size word agrees with the damaged length
    // A part of the error text that tells this reason from the others.
    const char* why;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedModel : public ModelFile, public ::testing::WithParamInterface<DamageCase> {};

// The file is valid and sealed before the damage, so that the one change is all that is refused.
// Both readers must give the same message word for word.
TEST_P(DamagedModel, IsRefusedWithTheReason) {
    const DamageCase& c = GetParam();
    Bytes b = ModelBytes(kTinyModel);
    SealSize(b);
    c.damage(b);
    // Without a new seal the size check speaks first and hides the later ones. CutShort and
    // LastEndNodeMissing remove the same 8 bytes, yet only the sealed one gets as far as "ends
    // inside". The empty file must stay unsealed, having no first word to write to.
    if (c.sealed) SealSize(b);
    const std::string path = Write(b);
    const CRecognizer::Opened opened = CRecognizer::Open(path);
    EXPECT_FALSE(opened.recognizer);
    EXPECT_NE(opened.error.find(path), std::string::npos) << opened.error;
    EXPECT_NE(opened.error.find(c.why), std::string::npos) << opened.error;
    const CStrokeCounts::Opened counts = CStrokeCounts::Open(path);
    EXPECT_FALSE(counts.counts);
    EXPECT_EQ(counts.error, opened.error);
}

// Where class 2 (一) starts: the header, then class 1 (name, bias, end node).
constexpr std::size_t kSecondClass = 12 + 16 + 4 + 8;

// Class 2 starts at byte 40, after the header and the 28 bytes of class 1. Its first feature index
// lies 20 bytes further on, behind name and bias; 0x80 in the highest of its 4 bytes sets the sign
// and makes the index negative.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedModel,
    ::testing::Values(
        DamageCase{"Empty", [](Bytes& b) { b.clear(); }, false, "too short"},
        DamageCase{"CutShort", [](Bytes& b) { b.erase(b.end() - 8, b.end()); }, false, "cut short"},
        DamageCase{"Extended", [](Bytes& b) { b.push_back(0); }, false, "cut short"},
        DamageCase{"WrongVersion", [](Bytes& b) { b[4] = 2; }, true, "version 2"},
        DamageCase{"NoClasses", [](Bytes& b) { b.resize(12), b[8] = 0; }, true, "no characters"},
        DamageCase{"ClassCountBeyondTheFile", [](Bytes& b) { b[8] = b[9] = b[10] = b[11] = 0xFF; }, true,
                   "larger than the file"},
        DamageCase{"NameWithoutEnd", [](Bytes& b) { std::fill_n(b.begin() + kSecondClass, 16, 'x'); }, true,
                   "not terminated"},
        DamageCase{"LastEndNodeMissing", [](Bytes& b) { b.erase(b.end() - 8, b.end()); }, true, "ends inside"},
        DamageCase{"NegativeFeatureIndex", [](Bytes& b) { b[kSecondClass + 20 + 3] = 0x80; }, true, "out of order"},
        DamageCase{"BytesAfterTheClasses", [](Bytes& b) { b.insert(b.end(), 8, 0); }, true, "more than its classes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A weight zinnia would add up as it is: one that is not a finite number is
// refused at the open, naming the file and the class, instead of every score
// coming out NaN.
struct NotFiniteCase {
    const char* name;
    // The value that is not finite has to be in the second class, since the test expects "(class
    // 2)" in every message.
    std::vector<ModelClass> model;
    const char* why;
};

void PrintTo(const NotFiniteCase& c, std::ostream* os) { *os << c.name; }

class NotFiniteModel : public ModelFile, public ::testing::WithParamInterface<NotFiniteCase> {};

// Length and order of these files are right, so only the check of the numbers themselves can
// refuse them.
TEST_P(NotFiniteModel, IsRefusedNamingTheFileAndTheClass) {
    const NotFiniteCase& c = GetParam();
    Bytes b = ModelBytes(c.model);
    SealSize(b);
    const std::string path = Write(b);
    const CRecognizer::Opened opened = CRecognizer::Open(path);
    EXPECT_FALSE(opened.recognizer);
    EXPECT_NE(opened.error.find(path), std::string::npos) << opened.error;
    EXPECT_NE(opened.error.find(c.why), std::string::npos) << opened.error;
    EXPECT_NE(opened.error.find("(class 2)"), std::string::npos) << opened.error;
    const CStrokeCounts::Opened counts = CStrokeCounts::Open(path);
    EXPECT_FALSE(counts.counts);
    EXPECT_EQ(counts.error, opened.error);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Compared with the readers' messages as they stand: a change of wording there needs the same
// change here.
constexpr const char* kWeight = "a feature weight of a class is not a finite number";
constexpr const char* kBias = "the bias of a class is not a finite number";

// Covers both infinities beside NaN, because a check that only looks for NaN would let them pass.
// The value also turns up behind a good feature and in a class without features.
INSTANTIATE_TEST_SUITE_P(
    Weights, NotFiniteModel,
    ::testing::Values(NotFiniteCase{"NaNWeight", {{"一", 0.0f, {}}, {"二", 0.0f, {{7, 1.0f}, {2000000, kNaN}}}}, kWeight},
                      NotFiniteCase{"PlusInfinityWeight", {{"一", 0.0f, {}}, {"二", 0.0f, {{7, kInf}}}}, kWeight},
                      NotFiniteCase{"MinusInfinityWeight", {{"一", 0.0f, {}}, {"二", 0.0f, {{7, -kInf}}}}, kWeight},
                      NotFiniteCase{"NaNBias", {{"一", 0.0f, {{7, 1.0f}}}, {"二", kNaN, {{7, 1.0f}}}}, kBias},
                      NotFiniteCase{"PlusInfinityBias", {{"一", 0.0f, {}}, {"二", kInf, {}}}, kBias}),
    [](const auto& info) { return std::string(info.param.name); });

// Both indices are valid by themselves and only their order is wrong, unlike the negative index in
// the damage table.
TEST_F(ModelFile, FeaturesOutOfOrderAreRefused) {
    Bytes b = ModelBytes({{"一", 0.0f, {{7, 1.0f}, {3, 1.0f}}}});
    SealSize(b);
    const CRecognizer::Opened opened = CRecognizer::Open(Write(b));
    EXPECT_FALSE(opened.recognizer);
    EXPECT_NE(opened.error.find("out of order"), std::string::npos) << opened.error;
}

TEST_F(ModelFile, AMissingOrUnreadablePathIsAnError) {
    const std::string missing = dir / "no-such.model";
    CRecognizer::Opened opened = CRecognizer::Open(missing);
    EXPECT_FALSE(opened.recognizer);
    EXPECT_NE(opened.error.find(missing), std::string::npos) << opened.error;
    EXPECT_NE(opened.error.find("no such file"), std::string::npos) << opened.error;

    // The directory exists, so it must be reported for what it is and not as missing.
    opened = CRecognizer::Open(dir.path().string());
    EXPECT_FALSE(opened.recognizer);
    EXPECT_NE(opened.error.find("not a regular file"), std::string::npos) << opened.error;
}

// ---- the installed model ----

struct GlyphCase {
    // Serves as input and as printed name; the test names use the index instead, because
    // googletest allows only ASCII letters, digits and underscores there.
    const char* utf8;
    int within;  // the character is among the first this many candidates
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.utf8; }

class InstalledModelRecognises : public test::WithInstalledModel, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(InstalledModelRecognises, TheFixtureCharacter) {
    const GlyphCase& c = GetParam();
    const auto w = GlyphWord(c.utf8);
    // The limit is the rank allowed for this character, so being in the list at all is the whole
    // test.
    const std::vector<std::string> got = Texts(model->Classify(*w, AllStrokes(*w), c.within));
    EXPECT_NE(std::find(got.begin(), got.end(), c.utf8), got.end()) << ::testing::PrintToString(got);
}

// The fixtures' hand-made 人 comes out second to 入, 大 fifth.
INSTANTIATE_TEST_SUITE_P(Fixtures, InstalledModelRecognises,
                         ::testing::Values(GlyphCase{"一", 1}, GlyphCase{"二", 1}, GlyphCase{"十", 1},
                                           GlyphCase{"口", 1}, GlyphCase{"人", 3}, GlyphCase{"大", 6}),
                         [](const auto& info) { return std::to_string(info.index); });

class InstalledModel : public test::WithInstalledModel {};

TEST_F(InstalledModel, WhereAndHowLargeTheInkIsMakesNoDifference) {
    // The first layout is the default cell of 175 pixels, the others are a small and a large one
    // elsewhere. The step changes too, so the number of points per stroke is not the same either.
    const std::vector<test::Layout> layouts = {
        {}, {.left = 250, .top = 120, .cell = 60, .step = 2}, {.left = 900, .top = 500, .cell = 400, .step = 4}};
    // Only characters that the model ranks first can be used, as a single candidate is asked for
    // below.
    for (const char* ch : {"二", "十", "口"})
        for (const test::Layout& layout : layouts) {
            const auto w = GlyphWord(ch, layout);
            const std::vector<Candidate> c = model->Classify(*w, AllStrokes(*w), 1);
            ASSERT_EQ(c.size(), 1u);
            EXPECT_EQ(c[0].gbk, Gbk(ch)) << ch << " in a cell of " << layout.cell << " at x " << layout.left;
        }
}

TEST_F(InstalledModel, CandidatesComeBestFirstAndInGbk) {
    const auto w = GlyphWord("十");
    const std::vector<Candidate> c = model->Classify(*w, AllStrokes(*w), 20);
    ASSERT_EQ(c.size(), 20u);
    EXPECT_EQ(c[0].gbk, Gbk("十"));
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].gbk.size(), 2u);
        if (i > 0) {
            // Equal scores are allowed beside each other; only a rise is wrong.
            EXPECT_GE(c[i - 1].score, c[i].score);
        }
    }
    EXPECT_EQ(model->ClassCount(), 6763);  // the GB2312 characters
}

TEST_F(InstalledModel, NarrowScoresAreTheFullClassificationsScores) {
    const auto w = GlyphWord("大");
    const std::vector<int> all = AllStrokes(*w);
    // The limit is the number of classes, so no character asked for below can be missing because
    // the list was cut.
    const std::vector<Candidate> full = model->Classify(*w, all, model->ClassCount());
    const std::vector<std::string> asked{Gbk("人"), Gbk("大"), "\x81\x40"};  // 丂 is outside GB2312
    const std::vector<std::optional<double>> narrow = model->Narrow(asked)->Scores(*w, all);
    ASSERT_EQ(narrow.size(), 3u);
    for (std::size_t k = 0; k < 2; ++k) {
        // The full list is sorted by score, so each character has to be looked up by its bytes.
        const auto it = std::find_if(full.begin(), full.end(), [&](const Candidate& c) { return c.gbk == asked[k]; });
        ASSERT_NE(it, full.end());
        // Compared exactly: the narrow recogniser must give the very same number, not a close one.
        EXPECT_EQ(narrow[k], std::optional<double>(it->score)) << k;
    }
    EXPECT_EQ(narrow[2], std::nullopt);
}

TEST_F(InstalledModel, ThreadsSharingOneRecogniserGetWhatOneThreadGets) {
    std::vector<std::unique_ptr<CurrentWord>> words;
    std::vector<std::vector<std::string>> expected;
    // The expected lists are made before any thread starts, so they come from undisturbed calls.
    for (const char* ch : {"一", "二", "人", "十", "口", "大"}) {
        words.push_back(GlyphWord(ch));
        expected.push_back(Texts(model->Classify(*words.back(), AllStrokes(*words.back()), 5)));
    }
    constexpr int kThreads = 8;
    // One counter per thread: no two threads write to the same element, and the assertions stay in
    // the main thread.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value, since the loop goes on changing t while the threads
    // run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t k = 0; k < words.size(); ++k) {
                    // Each thread starts at another word, so different inputs are in work at the
                    // same time: thread 2 begins with 人, while thread 6 wraps round to 一 like
                    // thread 0.
                    const std::size_t i = (k + static_cast<std::size_t>(t)) % words.size();
                    mismatches[static_cast<std::size_t>(t)] +=
                        Texts(model->Classify(*words[i], AllStrokes(*words[i]), 5)) != expected[i];
                }
        });
    // The counters may be read only once every thread has finished.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
}  // namespace virko
