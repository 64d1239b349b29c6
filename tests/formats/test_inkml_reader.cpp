// InkML read back: what our export writes comes back byte for byte, the
// field's layouts are taken apart, and hostile documents are refused with
// the place named.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
// The field's layouts, as their files have them: documents written for these
// tests in the layouts of the field's collections.

using Scale = InkmlReadOptions::Scale;
using From = InkmlReadOptions::WordsFrom;
using Dropped = ImportedWord::BoxesDropped;

struct WordWanted {
    std::string text;                              // UTF-8
    std::vector<std::vector<std::pair<double, double>>> strokes;  // in the document's units
    std::vector<std::vector<std::int32_t>> characters = {};  // none: no boxes
    std::vector<std::pair<std::uint16_t, std::uint32_t>> marks = {};  // none: at the fixed pace
    bool scaled = false;                           // the strokes fitted into the pad, else exactly these pixels
    Dropped dropped = Dropped::No;
};

struct FieldCase {
    const char* name;
    std::string doc;
    InkmlReadOptions options;
    std::vector<WordWanted> words;
    std::vector<std::string> droppedAnnotations, droppedChannels;
    std::size_t timesBack = 0;
};

// The pad's frame: points 0 to 459 across and 0 to 219 down.
constexpr double kFrameW = kInkmlPadWidth - 1, kFrameH = kInkmlPadHeight - 1;

// Fitted ink: one scale for both axes, its box centred in the pad, its
// limiting side at the documented share of the frame, every point where the
// scale puts it (within the half pixel of rounding).
void ExpectFitted(const std::vector<std::vector<Point16>>& got,
                  const std::vector<std::vector<std::pair<double, double>>>& in) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& s : in)
        for (const auto& [x, y] : s)
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    const double w = maxX - minX, h = maxY - minY;
    const double scale = std::min(w > 0 ? kInkmlFitShare * kFrameW / w : INFINITY,
                                  h > 0 ? kInkmlFitShare * kFrameH / h : INFINITY);
    ASSERT_TRUE(std::isfinite(scale));
    for (std::size_t s = 0; s < in.size(); ++s)
        for (std::size_t q = 0; q < in[s].size(); ++q) {
            const double x = kFrameW / 2 + (in[s][q].first - (minX + maxX) / 2) * scale;
            const double y = kFrameH / 2 + (in[s][q].second - (minY + maxY) / 2) * scale;
            EXPECT_NEAR(got[s][q].x, x, 0.5) << "stroke " << s << " point " << q;
            EXPECT_NEAR(got[s][q].y, y, 0.5) << "stroke " << s << " point " << q;
        }
}

class InkmlFieldLayouts : public ::testing::TestWithParam<FieldCase> {};

TEST_P(InkmlFieldLayouts, AreTakenApart) {
    const FieldCase& c = GetParam();
    std::vector<ImportedWord> out;
    const auto error = ReadInkml(c.doc, "field.inkml", out, c.options);
    ASSERT_FALSE(error) << *error;
    ASSERT_EQ(out.size(), c.words.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        SCOPED_TRACE("word " + std::to_string(k));
        const ImportedWord& w = out[k];
        const WordWanted& want = c.words[k];
        EXPECT_EQ(w.sample, out.size() == 1 && c.options.wordsFrom != From::Groups ? 0u : k + 1);
        EXPECT_EQ(w.record.content, Gbk(want.text.c_str()));
        ASSERT_EQ(w.record.strokes.size(), want.strokes.size());
        for (std::size_t s = 0; s < want.strokes.size(); ++s) ASSERT_EQ(w.record.strokes[s].size(), want.strokes[s].size());
        EXPECT_EQ(w.scaled, want.scaled);
        if (want.scaled) {
            ExpectFitted(w.record.strokes, want.strokes);
        } else {
            for (std::size_t s = 0; s < want.strokes.size(); ++s)
                for (std::size_t q = 0; q < want.strokes[s].size(); ++q) {
                    EXPECT_EQ(w.record.strokes[s][q].x, want.strokes[s][q].first) << "stroke " << s << " point " << q;
                    EXPECT_EQ(w.record.strokes[s][q].y, want.strokes[s][q].second) << "stroke " << s << " point " << q;
                }
        }
        EXPECT_EQ(w.record.pointCount, w.record.CountPoints());
        EXPECT_FALSE(w.oswNumber);
        EXPECT_FALSE(w.state);
        EXPECT_EQ(w.pacedTimes, want.marks.empty());
        std::vector<std::pair<std::uint16_t, std::uint32_t>> marks;
        for (std::size_t m = 0; m < w.record.markPointIndex.size(); ++m)
            marks.emplace_back(w.record.markPointIndex[m], w.record.markDelayMs[m]);
        if (want.marks.empty()) {
            // One mark a point, the first at once.
            ASSERT_EQ(marks.size(), w.record.CountPoints());
            for (std::size_t m = 0; m < marks.size(); ++m) EXPECT_EQ(marks[m].first, m);
        } else {
            EXPECT_EQ(marks, want.marks);
        }
        EXPECT_EQ(w.boxesDropped, want.dropped);
        EXPECT_EQ(w.droppedAnnotations, c.droppedAnnotations);
        EXPECT_EQ(w.droppedChannels, c.droppedChannels);
        EXPECT_EQ(w.timesBack, k == 0 ? c.timesBack : 0u);
        ASSERT_EQ(w.boxes.has_value(), !want.characters.empty());
        if (!w.boxes) continue;
        auto word = std::make_unique<CurrentWord>();
        word->strokeCount = static_cast<std::uint16_t>(w.record.strokes.size());
        for (std::size_t s = 0; s < w.record.strokes.size(); ++s) {
            word->strokes[s].pointCount = static_cast<std::uint16_t>(w.record.strokes[s].size());
            std::copy(w.record.strokes[s].begin(), w.record.strokes[s].end(), word->strokes[s].points);
        }
        EXPECT_EQ(w.boxes->Encode(), BlockOfGroups(*word, want.characters).Encode());
    }
}

const std::string kHead = "<?xml version=\"1.0\"?>\n<ink xmlns=\"http://www.w3.org/2003/InkML\">\n";

InkmlReadOptions Opt(Scale s, From f = From::Auto, std::string text = {}) {
    InkmlReadOptions o;
    o.scale = s, o.wordsFrom = f, o.textAnnotation = std::move(text);
    return o;
}

// A tablet database's sentence: no text of the ink's own, the truth as the label
// of an annotationXML on the sentence's group and on each word's, T in ms, the
// device and the writer said, a pressure channel.
const std::string kTabletSentence = kHead + R"(<traceFormat><channel name="X" type="integer"/>
<channel name="Y" type="integer"/><channel name="T" type="integer" units="ms"/><channel name="F" type="integer"/></traceFormat>
<inkSource xml:id="is" manufacturer="a tablet maker" model="T1"/>
<annotationXML type="Writer"><writerID>w07</writerID></annotationXML>
<trace xml:id="t1">1000 3000 0 80, 1400 3200 20 81</trace>
<trace xml:id="t2">1500 3000 40 82, 1500 3600 60 83</trace>
<trace xml:id="t3">3000 3000 200 84, 3800 3400 230 85</trace>
<traceGroup xml:id="s1"><annotationXML type="Ground truth"><label>Hi you</label></annotationXML>
  <traceGroup><annotationXML type="Ground truth"><label>Hi</label></annotationXML>
    <traceView traceDataRef="#t1"/><traceView traceDataRef="#t2"/></traceGroup>
  <traceGroup><annotationXML type="Ground truth"><label>you</label></annotationXML><traceView traceDataRef="#t3"/></traceGroup>
</traceGroup></ink>)";

const FieldCase kField[] = {
    // CROHME 2011: small decimals, a LaTeX truth, symbol groups that are no characters of the text.
    {"Crohme2011",
     kHead + R"(<traceFormat><channel name="X" type="decimal"/><channel name="Y" type="decimal"/></traceFormat>
<annotation type="truth">$\phi(x)$</annotation><annotation type="UI">2011_x_1</annotation>
<annotation type="writer">w3</annotation>
<trace id="0">11.4 3.2, 11.5 3.9</trace><trace id="1">12.0 3.1, 12.1 3.8</trace><trace id="2">12.7 3.5</trace>
<traceGroup xml:id="8"><annotation type="truth">Segmentation</annotation>
  <traceGroup xml:id="9"><annotation type="truth">\phi</annotation><traceView traceDataRef="0"/><annotationXML href="phi_1"/></traceGroup>
  <traceGroup xml:id="10"><annotation type="truth">x</annotation><traceView traceDataRef="1"/><traceView traceDataRef="2"/></traceGroup>
</traceGroup></ink>)",
     {},
     {{"$\\phi(x)$", {{{11.4, 3.2}, {11.5, 3.9}}, {{12.0, 3.1}, {12.1, 3.8}}, {{12.7, 3.5}}}, {}, {}, true,
       Dropped::NotOneCharacterEach}},
     {"writer"},
     {}},
    // Kept as the old reader had it: whole pixels in the pad, character groups matching the text.
    {"CharactersInPixels",
     kHead + R"(<traceFormat><channel name="X" type="decimal"/><channel name="Y" type="decimal"/></traceFormat>
<annotation type="truth">我们</annotation>
<trace id="0">10 10, 20 20</trace><trace id="1">30 30</trace><trace id="2">60 60, 70 70,</trace>
<traceGroup><annotation type="truth">Segmentation</annotation>
  <traceGroup><annotation type="truth">我</annotation><traceView traceDataRef="0"/><traceView traceDataRef="1"/></traceGroup>
  <traceGroup><annotation type="truth">们</annotation><traceView traceDataRef="2"/></traceGroup>
</traceGroup></ink>)",
     {},
     {{"我们", {{{10, 10}, {20, 20}}, {{30, 30}}, {{60, 60}, {70, 70}}}, {{0, 1}, {2}}, {}, false, Dropped::No}},
     {},
     {}},
    // Groups that are not the text's characters: the word without boxes.
    {"GroupsNotTheCharacters",
     kHead + R"(<annotation type="truth">我们</annotation>
<trace>10 10, 20 20</trace><trace>30 30</trace><trace>60 60</trace>
<traceGroup><annotation type="truth">我</annotation><trace>1 1</trace></traceGroup>
<traceGroup><annotation type="truth">他</annotation><trace>90 90</trace></traceGroup></ink>)",
     {},
     {{"我们", {{{10, 10}, {20, 20}}, {{30, 30}}, {{60, 60}}, {{1, 1}}, {{90, 90}}}, {}, {}, false,
       Dropped::GroupsDoNotMatch}},
     {},
     {}},
    {"TabletSentenceAsWords", kTabletSentence, {},
     {{"Hi", {{{1000, 3000}, {1400, 3200}}, {{1500, 3000}, {1500, 3600}}}, {}, {{0, 0}, {1, 20}, {2, 20}, {3, 20}}, true},
      {"you", {{{3000, 3000}, {3800, 3400}}}, {}, {{0, 0}, {1, 30}}, true}},
     {"inkSource", "Writer"},
     {"F"}},
    // The same as one word: the sentence's label, its word groups no characters.
    {"TabletSentenceAsOneWord", kTabletSentence, Opt(Scale::Auto, From::Document),
     {{"Hi you",
       {{{1000, 3000}, {1400, 3200}}, {{1500, 3000}, {1500, 3600}}, {{3000, 3000}, {3800, 3400}}},
       {},
       {{0, 0}, {1, 20}, {2, 20}, {3, 20}, {4, 140}, {5, 30}},
       true,
       Dropped::NotOneCharacterEach}},
     {"inkSource", "Writer"},
     {"F"}},
    // Words that share a trace, each its range of it (points counted from 1).
    {"WordsFromRanges",
     kHead + R"(<trace xml:id="a">10 10, 20 10, 200 10, 210 10</trace>
<traceGroup><annotation type="label">大</annotation><traceView traceDataRef="#a" from="1" to="2"/></traceGroup>
<traceGroup><annotation type="label">人</annotation><traceView traceDataRef="#a" from="3" to="4"/></traceGroup></ink>)",
     Opt(Scale::Keep, From::Groups),
     {{"大", {{{10, 10}, {20, 10}}}}, {"人", {{{200, 10}, {210, 10}}}}},
     {},
     {}},
    // MathWriting: label and normalizedLabel, X Y T in decimals, one time that goes back.
    {"MathWriting",
     kHead + R"(<annotation type="sampleId">00a1</annotation><annotation type="splitTagOriginal">train</annotation>
<annotation type="label">\frac{1}{2}</annotation><annotation type="normalizedLabel">\frac{1}{2}</annotation>
<traceFormat><channel name="X" type="decimal"/><channel name="Y" type="decimal"/><channel name="T" type="decimal"/></traceFormat>
<trace>101.5 20.25 1000, 102.5 21.25 1016</trace><trace>101 30 1040, 103 30 1030, 104 30 1060</trace></ink>)",
     {},
     {{"\\frac{1}{2}", {{{101.5, 20.25}, {102.5, 21.25}}, {{101, 30}, {103, 30}, {104, 30}}}, {}, {{0, 0}, {1, 16}, {2, 24}, {4, 20}}, true}},
     {"sampleId", "splitTagOriginal"},
     {},
     1},
    // An office suite's: formats by context and inkSource, differences of the first and
    // second order, repeats, explicit values again, values run together, a boolean
    // channel, no text but in an annotation named on the command line.
    {"OfficeDifferences",
     kHead + R"(<definitions>
  <context xml:id="ctx0"><inkSource xml:id="src0">
    <traceFormat><channel name="X" type="integer"/><channel name="Y" type="integer"/>
      <channel name="F" type="integer"/>
      <intermittentChannels><channel name="B" type="boolean" default="F"/></intermittentChannels></traceFormat>
  </inkSource></context>
</definitions>
<annotation type="recognized">人</annotation>
<trace contextRef="#ctx0">10 20 5, '1'2 '0, '1 '2 '0 T, "1 "0 *, * * *, !100 !50 7 F, '-3'-4 0</trace></ink>)",
     Opt(Scale::Keep, From::Auto, "recognized"),
     {{"人", {{{10, 20}, {11, 22}, {12, 24}, {14, 26}, {17, 28}, {100, 50}, {97, 46}}}}},
     {},
     {"B", "F"}},
    // A format a trace: by a context element among the traces, by the trace's own
    // contextRef (Y before X, in centimetres against X's millimetres), and the first again.
    {"ContextPerTrace",
     kHead + R"(<definitions>
  <traceFormat xml:id="xy"><channel name="X" type="integer"/><channel name="Y" type="integer"/></traceFormat>
  <traceFormat xml:id="yx"><channel name="Y" type="decimal" units="cm"/><channel name="X" type="decimal" units="mm"/></traceFormat>
  <context xml:id="swapped" traceFormatRef="#yx"/>
</definitions>
<annotation type="text">中</annotation>
<trace>1 2</trace>
<trace contextRef="#swapped">3 40</trace>
<context traceFormatRef="#yx"/><trace>0.5 7</trace></ink>)",
     Opt(Scale::Keep),
     {{"中", {{{1, 2}}, {{40, 30}}, {{7, 5}}}}},
     {},
     {}},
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
     Opt(Scale::Keep),
     {{"中", {{{1, 2}, {3, 4}, {5, 6}}, {{7, 8}}}, {{1, 0}}, {{0, 0}, {2, 20}, {3, 480}}}},
     {},
     {"F"}},
    // Traces inside their groups, no view, no wrapper, no text of the word but the characters'.
    {"TracesInGroups",
     kHead + R"(<traceGroup><annotation type="truth">大</annotation><trace>1 1, 2 2</trace><trace>3 3</trace></traceGroup>
<traceGroup><annotation type="truth">人</annotation><trace>9 9</trace></traceGroup></ink>)",
     Opt(Scale::Keep),
     {{"大人", {{{1, 1}, {2, 2}}, {{3, 3}}, {{9, 9}}}, {{0, 1}, {2}}}},
     {},
     {}},
    // No groups at all, no namespace, no trace format: X and Y, the third value left out.
    {"Unsegmented", R"(<ink><annotation type="truth">人</annotation><trace>5 6 7, 8 9 10</trace></ink>)", Opt(Scale::Keep),
     {{"人", {{{5, 6}, {8, 9}}}}},
     {},
     {"(values past the trace format)"}},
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
    {"CharactersMiscounted",
     kHead + "<annotation type=\"content\">41</annotation>\n<traceGroup><annotation type=\"truth\">Segmentation</annotation>"
             "<annotation type=\"characters\">2</annotation></traceGroup></ink>",
     {"line 4", "says 2 but 0"}},
    {"BooleanForX", kHead + "<annotation type=\"truth\">人</annotation>\n<trace>1 1, T 3</trace></ink>",
     {"line 4", "point 2", "boolean value for X"}},
    {"ViewPastItsTrace",
     kHead + "<annotation type=\"label\">人</annotation><trace xml:id=\"a\">1 1, 2 2</trace>\n"
             "<traceGroup><annotation type=\"label\">人</annotation>\n<traceView traceDataRef=\"#a\" from=\"2\" to=\"3\"/>"
             "</traceGroup></ink>",
     {"line 5", "points 1 to 2"}},
    {"ContextNotThere", kHead + "<annotation type=\"truth\">人</annotation>\n<trace contextRef=\"#no\">1 1</trace></ink>",
     {"line 4", "refers to no context"}},
    {"NoGbkCodeNamed", kHead + "<annotation type=\"label\">我\xE2\x82\xA9</annotation><trace>1 1</trace></ink>",
     {"line 3", "(\"\xE2\x82\xA9\")"}},
    {"NoLabelAnywhere",
     kHead + "<annotationXML type=\"Writer\"><name>w</name></annotationXML><trace>1 1</trace></ink>",
     {"line 2", "no text", "annotationXML with a label"}},
};

// Where ink is put: whole pixels in the pad as they are (and ours always); any
// other moved and scaled into the frame; --scale keep and fit force either.
TEST(InkmlPlacement, FollowsTheScaleRule) {
    struct Case {
        const char* name;
        const char* notes;  // annotations before the trace
        const char* trace;
        Scale scale;
        bool scaled;
        bool rounded;
        std::vector<Point16> points;  // when kept
    };
    const Case cases[] = {
        {"whole pixels in the pad", "", "0 0, 459 219", Scale::Auto, false, false, {{0, 0}, {459, 219}}},
        {"past the pad", "", "0 0, 460 100", Scale::Auto, true, false, {}},
        {"negative", "", "-10 -5, 10 5", Scale::Auto, true, false, {}},
        {"fractional", "", "10.5 10, 100 100", Scale::Auto, true, false, {}},
        {"too small to be seen", "", "100 100, 107 103", Scale::Auto, true, false, {}},
        {"just large enough", "", "100 100, 108 103", Scale::Auto, false, false, {{100, 100}, {108, 103}}},
        {"ours, past the pad", "<annotation type=\"content\">C8CB</annotation>", "0 0, 65535 65535", Scale::Auto, false,
         false, {{0, 0}, {65535, 65535}}},
        {"kept, rounded", "", "10.4 10.6, 1000.5 3", Scale::Keep, false, true, {{10, 11}, {1001, 3}}},
        {"fitted though it fits", "", "0 0, 459 219", Scale::Fit, true, false, {}},
        {"one place, fitted to the middle", "", "5 -3, 5 -3", Scale::Auto, true, false, {{230, 110}, {230, 110}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string doc = kHead + "<annotation type=\"truth\">人</annotation>" + c.notes + "\n<trace>" + c.trace +
                                "</trace></ink>";
        std::vector<ImportedWord> out;
        const auto error = ReadInkml(doc, "far.inkml", out, Opt(c.scale));
        ASSERT_FALSE(error) << *error;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].scaled, c.scaled);
        EXPECT_EQ(out[0].rounded, c.rounded);
        ASSERT_EQ(out[0].record.strokes.size(), 1u);
        const std::vector<Point16>& got = out[0].record.strokes[0];
        if (c.points.empty()) {
            std::vector<std::pair<double, double>> in;
            std::string_view t = c.trace;
            double x = 0, y = 0;
            while (!t.empty()) {
                std::sscanf(std::string(t).c_str(), "%lf %lf", &x, &y);
                in.emplace_back(x, y);
                const std::size_t comma = t.find(',');
                t = comma == std::string_view::npos ? std::string_view() : t.substr(comma + 1);
            }
            ASSERT_EQ(got.size(), in.size());
            ExpectFitted({got}, {in});
            continue;
        }
        ASSERT_EQ(got.size(), c.points.size());
        for (std::size_t j = 0; j < got.size(); ++j) {
            EXPECT_EQ(got[j].x, c.points[j].x);
            EXPECT_EQ(got[j].y, c.points[j].y);
        }
    }
}

// Kept in place, points past 16 bits cannot be: refused, the way out named.
TEST(InkmlPlacement, KeptPointsPast16BitsAreRefused) {
    const std::string doc = kHead + "<annotation type=\"truth\">人</annotation>\n<trace>-3 0, 5 70000</trace></ink>";
    std::vector<ImportedWord> out;
    const auto error = ReadInkml(doc, "far.inkml", out, Opt(Scale::Keep));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("(-3, 0) to (5, 70000)"), std::string::npos) << *error;
    EXPECT_NE(error->find("--scale fit"), std::string::npos) << *error;
    EXPECT_TRUE(out.empty());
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
