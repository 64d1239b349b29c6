// InkML read back: what our export writes comes back byte for byte, the
// field's layouts are taken apart, and hostile documents are refused with
// the place named.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/BoxOfStrokes.h"
#include "formats/GbkCodec.h"
#include "formats/interchange/InkmlReader.h"
#include "formats/interchange/InkmlWriter.h"

namespace virko {
namespace {

// One word to write and read back. Marks pair a point index, counted through the whole word, with
// a delay in milliseconds. No boxes means the word was not segmented, which differs from an empty
// list: segmented into no characters.
struct Tricky {
    const char* name;
    std::vector<std::uint8_t> content;
    std::uint16_t pointCount;  // 0: the sum
    std::vector<std::pair<std::uint16_t, std::uint32_t>> marks;
    std::vector<std::vector<Point16>> strokes;
    std::optional<std::vector<SgmCharacter>> boxes;
    IdxStruct index;
};

// Fills the fixed arrays of a CurrentWord from a case. Nothing is checked against their capacity,
// so a case has to fit; contentLength is cast to one byte, which limits the content to 255 bytes.
std::unique_ptr<CurrentWord> WordOf(const Tricky& t) {
    auto w = std::make_unique<CurrentWord>();
    w->contentLength = static_cast<std::uint8_t>(t.content.size());
    std::copy(t.content.begin(), t.content.end(), w->content);
    w->strokeCount = static_cast<std::uint16_t>(t.strokes.size());
    std::uint16_t sum = 0;
    for (std::size_t s = 0; s < t.strokes.size(); ++s) {
        w->strokes[s].pointCount = static_cast<std::uint16_t>(t.strokes[s].size());
        std::copy(t.strokes[s].begin(), t.strokes[s].end(), w->strokes[s].points);
        sum = static_cast<std::uint16_t>(sum + t.strokes[s].size());
    }
    // A case can store a count that disagrees with its strokes: "EmptyStrokes" stores 99 where the
    // sum is 1 + 2 = 3. As 0 selects the sum, a stored 0 can't be asked for when there are points.
    w->pointCount = t.pointCount ? t.pointCount : sum;
    w->markCount = static_cast<std::uint16_t>(t.marks.size());
    for (std::size_t k = 0; k < t.marks.size(); ++k) {
        w->markPointIndex[k] = t.marks[k].first;
        w->markDelayMs[k] = t.marks[k].second;
    }
    return w;
}

// Left and top are the smallest coordinates, right and bottom one past the largest when the box is
// that of its strokes: points 10 to 20 give 10 and 21. Nothing is computed here, so a case can
// also state a box that doesn't match.
SgmCharacter Box(std::int32_t index, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                 std::vector<std::int32_t> strokes) {
    SgmCharacter c;
    c.index = index, c.left = l, c.top = t, c.right = r, c.bottom = b, c.strokes = std::move(strokes);
    return c;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a void function. It
// also runs outside the tests, while kTricky is being initialised.
std::vector<std::uint8_t> Gbk(const char* utf8) {
    std::string g;
    EXPECT_TRUE(GbkCodec::FromUtf8(utf8, g));
    return {g.begin(), g.end()};
}

class InkmlRoundTrip : public ::testing::TestWithParam<std::tuple<Tricky, InkmlFlavor>> {};

// Writes the word as InkML, reads it back and compares encoded bytes, so that stored counts, marks
// and strokes have to agree even where they are inconsistent with each other.
TEST_P(InkmlRoundTrip, GivesBackTheSameBytes) {
    const auto& [t, flavor] = GetParam();
    const auto word = WordOf(t);
    // The export word is handed the address of this list, so it is declared here to live until the
    // document has been written.
    std::vector<std::vector<std::int32_t>> groups;
    if (t.boxes)
        for (const auto& c : *t.boxes) groups.push_back(c.strokes);
    // The name contains characters that XML reserves and would break the document if written
    // unescaped. Groups and boxes are both null for an unsegmented word.
    const ExportWord ew{"Train<&>Word", t.index, *word, t.boxes ? &groups : nullptr, t.boxes ? &*t.boxes : nullptr};
    const std::string doc = InkmlDocument(ew, flavor);

    std::vector<ImportedWord> out;
    const auto error = ReadInkml(doc, "w.inkml", out);
    ASSERT_FALSE(error) << *error << "\n" << doc;
    ASSERT_EQ(out.size(), 1u);
    const ImportedWord& w = out[0];
    EXPECT_EQ(w.record.Encode(), WordRecord::FromCurrentWord(*word).Encode()) << doc;
    EXPECT_EQ(w.oswNumber, t.index.oswNumber);
    EXPECT_EQ(w.idxNumber, t.index.idxNumber);
    EXPECT_EQ(w.state, t.index.state);
    // False even for the cases without marks: a word we exported keeps its empty mark list, while
    // a field document without times is given one mark a point.
    EXPECT_FALSE(w.pacedTimes);
    // Presence is compared before content, since "NoCharacters" must come back as a present but
    // empty block and "Unsegmented" as no block.
    ASSERT_EQ(w.boxes.has_value(), t.boxes.has_value());
    if (t.boxes) {
        EXPECT_EQ(w.boxes->Encode(), SgmWord{*t.boxes}.Encode()) << doc;
    }

    // And what it gives back is written as it was.
    std::vector<ImportedWord> again;
    ASSERT_FALSE(ReadInkml(InkmlDocument(ew, flavor), "w.inkml", again));
    EXPECT_EQ(again[0].record.Encode(), w.record.Encode());
}

// In "EmptyStrokes" the coordinate 65535 gives the edge 65536, which no longer fits 16 bits. In
// "Marks" index 3 is the first point of the second stroke, after the three points of the first.
// The smallest 32-bit number is written as -2147483647 - 1 because 2147483648 is too large for an
// int literal.
const Tricky kTricky[] = {
    {"Plain", Gbk("我们"), 0, {{0, 0}, {1, 12}, {2, 300}}, {{{10, 10}, {20, 20}}, {{60, 60}}},
     std::vector{Box(0, 10, 10, 21, 21, {0}), Box(1, 60, 60, 61, 61, {1})}, {0, 7, 0, 0}},
    // The first mark waits; marks of no delay, two on one point, one out of order.
    {"Marks", Gbk("中"), 0, {{0, 40}, {1, 0}, {1, 0}, {3, 500}, {2, 7}, {0, 0}},
     {{{1, 2}, {3, 4}, {5, 6}}, {{7, 8}}}, std::vector{Box(0, 1, 2, 8, 9, {0, 1})}, {0, 1, 1, 0}},
    // Strokes without points first, between and last; a stored count that is not the sum.
    {"EmptyStrokes", Gbk("人"), 99, {{0, 0}}, {{}, {{5, 5}}, {}, {}, {{65535, 0}, {0, 65535}}, {}},
     std::vector{Box(0, 0, 0, 65536, 65536, {1, 4, 0})}, {0, 2, 2, 0}},
    // Bytes that are no GBK text, a zero among them; a deleted entry.
    {"NotGbk", {0xFF, 0x00, 0x81, '<', '&'}, 0, {}, {{{3, 3}}}, std::nullopt, {kStateDeleted, -5, 3, 0}},
    // A box whose strokes repeat and run past the word, indices not their
    // places, a box that is not that of its strokes, and one without strokes.
    {"OddBoxes", Gbk("我们他"), 0, {{0, 0}},
     {{{1, 1}}, {{2, 2}}},
     std::vector{Box(5, -3, 7, 2, 1, {1, 1, 0, 9, -2}), Box(0, 0, 0, 0, 0, {}), Box(-1, 9999999, 9999999, 1, 1, {1})},
     {0x04, 2147483647, -2147483647 - 1, 0}},
    // Segmented into no character at all, and no ink.
    {"NoCharacters", Gbk("空"), 0, {}, {}, std::vector<SgmCharacter>{}, {0, 0, 0, 0}},
    {"Unsegmented", {}, 0, {}, {{{4, 4}}}, std::nullopt, {0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Words, InkmlRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kTricky),
                                            ::testing::Values(InkmlFlavor::Standard, InkmlFlavor::Crohme)),
                         [](const auto& info) {
                             // Test names must be unique within the suite, and each case runs once
                             // per flavor, so one of the two flavors gets a suffix: "Plain" and
                             // "PlainCrohme".
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == InkmlFlavor::Crohme ? "Crohme" : "");
                         });

// ---------------------------------------------------------------------------
// The field's layouts, as their files have them.

struct FieldCase {
    const char* name;
    std::string doc;
    // Given as UTF-8; the test converts it to GBK before comparing it with the record's content.
    const char* text;
    std::vector<std::vector<Point16>> strokes;
    std::vector<std::vector<std::int32_t>> characters;  // none: not segmented
    std::vector<std::pair<std::uint16_t, std::uint32_t>> marks;  // none: at the fixed pace
};

class InkmlFieldLayouts : public ::testing::TestWithParam<FieldCase> {};

// Compares a document from elsewhere with what it should yield. Numbers and state stay unset
// because these documents carry none, and the boxes are checked against ones computed from the
// strokes.
TEST_P(InkmlFieldLayouts, AreTakenApart) {
    const FieldCase& c = GetParam();
    std::vector<ImportedWord> out;
    const auto error = ReadInkml(c.doc, "field.inkml", out);
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(out.size(), 1u);
    const ImportedWord& w = out[0];
    EXPECT_EQ(w.record.content, Gbk(c.text));
    EXPECT_EQ(w.record.strokes.size(), c.strokes.size());
    // The count check above doesn't end the test on a mismatch, so the loop stops at the shorter
    // list to stay inside both.
    for (std::size_t s = 0; s < std::min(c.strokes.size(), w.record.strokes.size()); ++s) {
        ASSERT_EQ(w.record.strokes[s].size(), c.strokes[s].size()) << "stroke " << s;
        for (std::size_t q = 0; q < c.strokes[s].size(); ++q) {
            EXPECT_EQ(w.record.strokes[s][q].x, c.strokes[s][q].x);
            EXPECT_EQ(w.record.strokes[s][q].y, c.strokes[s][q].y);
        }
    }
    EXPECT_EQ(w.record.pointCount, w.record.CountPoints());
    EXPECT_FALSE(w.oswNumber);
    EXPECT_FALSE(w.state);
    EXPECT_EQ(w.pacedTimes, c.marks.empty());
    std::vector<std::pair<std::uint16_t, std::uint32_t>> marks;
    for (std::size_t k = 0; k < w.record.markPointIndex.size(); ++k)
        marks.emplace_back(w.record.markPointIndex[k], w.record.markDelayMs[k]);
    // Only the first delay is pinned down here; the pace of the later marks is left open.
    if (c.marks.empty()) {
        // One mark a point, the first at once.
        ASSERT_EQ(marks.size(), w.record.CountPoints());
        for (std::size_t k = 0; k < marks.size(); ++k) EXPECT_EQ(marks[k].first, k);
        if (!marks.empty()) {
            EXPECT_EQ(marks[0].second, 0u);
        }
    } else {
        EXPECT_EQ(marks, c.marks);
    }
    // An empty expected list stands for "not segmented", so this table can't express a word
    // segmented into no characters.
    ASSERT_EQ(w.boxes.has_value(), !c.characters.empty());
    if (!w.boxes) return;
    ASSERT_EQ(w.boxes->characters.size(), c.characters.size());
    // The expected block is built from the strokes just read and the groups of the case. Only the
    // strokes are filled in for that; content and marks stay unset.
    auto word = std::make_unique<CurrentWord>();
    word->strokeCount = static_cast<std::uint16_t>(w.record.strokes.size());
    for (std::size_t s = 0; s < w.record.strokes.size(); ++s) {
        word->strokes[s].pointCount = static_cast<std::uint16_t>(w.record.strokes[s].size());
        std::copy(w.record.strokes[s].begin(), w.record.strokes[s].end(), word->strokes[s].points);
    }
    EXPECT_EQ(w.boxes->Encode(), BlockOfGroups(*word, c.characters).Encode());
}

const std::string kHead = "<?xml version=\"1.0\"?>\n<ink xmlns=\"http://www.w3.org/2003/InkML\">\n";

const FieldCase kField[] = {
    {"CrohmeWrapper",
     kHead + R"(<traceFormat><channel name="X" type="decimal"/><channel name="Y" type="decimal"/></traceFormat>
<annotation type="truth">我们</annotation><annotation type="UI">2011_w1</annotation>
<trace id="0">
10 10, 20.4 19.6
</trace>
<trace id="1">30 30</trace><trace id="2">60 60, 70 70,</trace>
<traceGroup xml:id="8"><annotation type="truth">Segmentation</annotation>
  <traceGroup xml:id="9"><annotation type="truth">我</annotation>
    <traceView traceDataRef="0"/><traceView traceDataRef="1"/><annotationXML href="a_1"/></traceGroup>
  <traceGroup xml:id="10"><annotation type="truth">们</annotation><traceView traceDataRef="2"/></traceGroup>
</traceGroup></ink>)",
     "我们", {{{10, 10}, {20, 20}}, {{30, 30}}, {{60, 60}, {70, 70}}}, {{0, 1}, {2}}, {}},
    // Flat groups, xml:id referred to with '#', text for truth, T in seconds.
    {"FlatGroupsWithTimes",
     kHead + R"(<definitions><context xml:id="c"><traceFormat>
  <channel name="X" type="integer"/><channel name="F" type="integer"/><channel name="Y" type="integer"/>
  <channel name="T" type="decimal" units="s"/></traceFormat></context></definitions>
<annotation type="text">中</annotation>
<trace xml:id="a">1 900 2 0.5, 3 901 4 0.5, 5 902 6 0.52</trace>
<trace xml:id="b">7 903 8 1.0</trace>
<traceGroup><annotation type="text">中</annotation><traceView traceDataRef="#b"/><traceView traceDataRef="#a"/></traceGroup>
</ink>)",
     "中", {{{1, 2}, {3, 4}, {5, 6}}, {{7, 8}}}, {{1, 0}}, {{0, 0}, {2, 20}, {3, 480}}},
    // Traces inside their groups, no view, no wrapper, no text of the word but the characters'.
    {"TracesInGroups",
     kHead + R"(<traceGroup><annotation type="truth">大</annotation><trace>1 1, 2 2</trace><trace>3 3</trace></traceGroup>
<traceGroup><annotation type="truth">人</annotation><trace>9 9</trace></traceGroup></ink>)",
     "大人", {{{1, 1}, {2, 2}}, {{3, 3}}, {{9, 9}}}, {{0, 1}, {2}}, {}},
    // No groups at all, no namespace, no trace format: X and Y.
    {"Unsegmented", R"(<ink><annotation type="truth">人</annotation><trace>5 6 7, 8 9 10</trace></ink>)", "人",
     {{{5, 6}, {8, 9}}}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, InkmlFieldLayouts, ::testing::ValuesIn(kField),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

struct Hostile {
    const char* name;
    std::string doc;
    std::vector<const char*> said;  // all in the message
};

class InkmlHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(InkmlHostile, IsRefusedWithThePlace) {
    // Starts with one element, so that both an appended word and a cleared list would change the
    // size.
    std::vector<ImportedWord> out(1);
    const auto error = ReadInkml(GetParam().doc, "bad.inkml", out);
    ASSERT_TRUE(error);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(error->rfind("bad.inkml: ", 0), 0u) << *error;
    for (const char* s : GetParam().said) EXPECT_NE(error->find(s), std::string::npos) << *error;
    EXPECT_EQ(out.size(), 1u) << "nothing appended";
}


const Hostile kHostile[] = {
    {"BillionLaughs",
     R"(<?xml version="1.0"?>
<!DOCTYPE ink [
 <!ENTITY a "aaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
]>
<ink><annotation type="truth">&d;&d;&d;&d;&d;&d;&d;&d;</annotation></ink>)",
     {"line 3", "entity"}},
    {"ExternalEntity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE ink [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<ink>&x;</ink>",
     {"line 2", "entity"}},
    {"ExternalDtd", "<?xml version=\"1.0\"?>\n<!DOCTYPE ink SYSTEM \"http://example.com/x.dtd\">\n<ink>&x;</ink>",
     {"line 3", "entity"}},
    {"HugeCoordinate", kHead + "<annotation type=\"truth\">人</annotation>\n<trace>1 2, 1e30 5</trace></ink>",
     {"line 4", "point 2", "too large"}},
    {"NotANumber", kHead + "<trace>1 2, 3 zz</trace></ink>", {"line 3", "point 2", "\"zz\" is no number"}},
    {"MissingReference",
     kHead + "<annotation type=\"truth\">人</annotation><trace xml:id=\"t0\">1 1</trace>\n"
             "<traceGroup><annotation type=\"truth\">人</annotation>\n<traceView traceDataRef=\"#t9\"/></traceGroup></ink>",
     {"line 5", "\"#t9\" refers to no trace"}},
    {"DuplicateId", kHead + "<trace id=\"0\">1 1</trace>\n<trace id=\"0\">2 2</trace></ink>", {"line 4", "second trace"}},
    {"UnclosedTag", kHead + "<annotation type=\"truth\">人</annotation>\n<trace>1 1\n</ink>", {"line 5", "mismatched tag"}},
    {"UndefinedEntity", kHead + "<annotation type=\"truth\">&nbsp;</annotation></ink>", {"line 3", "undefined entity"}},
    {"NotInk", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", {"line 1", "not InkML"}},
    {"NoText", kHead + "<trace>1 1</trace></ink>", {"line 2", "no text"}},
    {"NoGbkCode", kHead + "<annotation type=\"truth\">\xF0\x9F\x98\x80</annotation><trace>1 1</trace></ink>",
     {"line 3", "GBK has no code"}},
    {"ContentNotHex", kHead + "<annotation type=\"content\" encoding=\"hex\">C3Z</annotation></ink>",
     {"line 3", "content annotation"}},
    {"MarkPastTheField", kHead + "<annotation type=\"content\">41</annotation>\n"
                                 "<annotation type=\"marks\">0 0, 70000 1</annotation></ink>",
     {"line 4", "mark 2"}},
    {"StateOverAByte", kHead + "<annotation type=\"content\">41</annotation>\n<annotation type=\"state\">256</annotation></ink>",
     {"line 4", "state"}},
    {"DifferenceCoded", kHead + "<annotation type=\"truth\">人</annotation><trace>1 1, '2 '3</trace></ink>",
     {"line 3", "difference-coded"}},
    {"CharactersMiscounted",
     kHead + "<annotation type=\"content\">41</annotation>\n<traceGroup><annotation type=\"truth\">Segmentation</annotation>"
             "<annotation type=\"characters\">2</annotation></traceGroup></ink>",
     {"line 4", "says 2 but 0"}},
};

// Points beyond 16 bits, or below 0, move and shrink into the pad's frame
// with the word's shape; points that fit are kept as they are.
TEST(InkmlPointsBeyondTheFormat, AreScaledIntoThePad) {
    struct Case {
        const char* trace;
        bool scaled;
        std::vector<Point16> points;
    };
    // The second word spans 20 by 10 once moved to the corner, and both sides grow by the same
    // factor of 21.9 to 438 and 219. The third shrinks from 100000 to 459, which turns 1000 into
    // 4.59, rounded to 5. The last has no extent to scale by, yet still counts as scaled because
    // -3 doesn't fit.
    const Case cases[] = {
        {"0 0, 65535 65535", false, {{0, 0}, {65535, 65535}}},
        {"-10 -5, 10 5", true, {{0, 0}, {438, 219}}},                 // the height decides
        {"0 0, 100000 1000", true, {{0, 0}, {459, 5}}},               // the width decides
        {"5 -3, 5 -3", true, {{0, 0}, {0, 0}}},                       // one place, moved to the corner
    };
    for (const Case& c : cases) {
        // Adds the trace to failure messages, since the cases share one test.
        SCOPED_TRACE(c.trace);
        const std::string doc = kHead + "<annotation type=\"truth\">人</annotation>\n<trace>" + c.trace +
                                "</trace></ink>";
        std::vector<ImportedWord> out;
        ASSERT_FALSE(ReadInkml(doc, "far.inkml", out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].scaled, c.scaled);
        ASSERT_EQ(out[0].record.strokes.size(), 1u);
        const std::vector<Point16>& got = out[0].record.strokes[0];
        ASSERT_EQ(got.size(), c.points.size());
        for (std::size_t j = 0; j < got.size(); ++j) {
            EXPECT_EQ(got[j].x, c.points[j].x);
            EXPECT_EQ(got[j].y, c.points[j].y);
        }
    }
}

// 100 MB of nesting ends at the depth limit, long before the end of the bytes.
TEST(InkmlDeepNesting, StopsAtTheDepthLimit) {
    // No element is ever closed, so a reader that went on to the end would report something other
    // than the depth.
    std::string doc = "<ink>";
    doc.reserve(100u << 20);
    while (doc.size() < (100u << 20)) doc += "<traceGroup>";
    std::vector<ImportedWord> out;
    const auto error = ReadInkml(doc, "deep.inkml", out);
    ASSERT_TRUE(error);
    // The root is level 1 and 63 groups reach level 64. The next tag starts after the 5 characters
    // of the root and 63 tags of 12, at column 762. The exact message proves that reading stopped
    // there.
    EXPECT_EQ(*error, "deep.inkml: line 1, column " + std::to_string(6 + 63 * 12) +
                          ": elements are nested more than 64 deep");
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(Documents, InkmlHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko
