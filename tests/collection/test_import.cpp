// Imported words written as a new collection: numbers and states from the
// input or the list, segmentation for a leading run of boxed words, every
// refusal naming its sample, and nothing at the names unless all went well.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "CollectionBuilder.h"
#include "collection/Import.h"
#include "collection/Validation.h"
#include "formats/IdxFile.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

ImportedWord Imported(const WordRecord& r, const std::string& source, bool boxed = false) {
    ImportedWord w;
    w.record = r;
    w.source = source;
    if (boxed) {
        // One box per character, each taking the stroke of its place.
        w.boxes.emplace();
        // The count comes from the byte length: 我们 is 4 bytes in GBK, so it gets 2 boxes, naming
        // strokes 0 and 1. A boxed word therefore needs at least as many strokes as characters.
        const std::int32_t chars = CharCountOf(static_cast<std::uint8_t>(r.content.size()));
        for (std::int32_t k = 0; k < chars; ++k)
            w.boxes->characters.push_back({k, 0, 0, 0, 0, {k}});
    }
    return w;
}

std::vector<Finding> Findings(const std::string& idx) {
    std::vector<Finding> out;
    ValidateCollection(idx, {}, [&](const Finding& f) { out.push_back(f); });
    return out;
}

bool NoteSays(const ImportResult& r, const std::string& part) {
    for (const std::string& n : r.notes)
        if (n.find(part) != std::string::npos) return true;
    return false;
}

class Import : public ::testing::Test {
protected:
    ImportOptions Out(const std::string& name) const {
        ImportOptions o;
        o.out = dir / name;
        return o;
    }
    TempDir dir;
};

TEST_F(Import, NumbersAndStatesComeFromTheInputElseTheListElseANewEntrysOwn) {
    SampleWordsFile list;
    // The list's lines count from 0: 我们 is 0, 中国人 is 1 and 我 stands at 2 and 3, which lets a row
    // tell the first match from the last.
    const std::string lines = Gbk("我们\r\n中国人\r\n我\r\n我\r\n");
    list.Assign(Bytes(lines.begin(), lines.end()));
    struct Row {
        const char* text;
        std::optional<std::int32_t> osw;
        std::optional<std::uint8_t> state;
        std::int32_t expectedOsw;
        std::uint8_t expectedState;
    };
    // Number and state fall back separately. Row four takes 2, not 3, for 我; 人 is in the list only
    // inside 中国人, which is no match, so it gets -1. The 9000 row shows that a missing state
    // follows from the number, and the last row that a given state does not stop the number, 1,
    // coming from the list.
    const Row rows[] = {
        {"我们", std::nullopt, std::nullopt, 0, 0},             // the list's line
        {"中国人", 7, std::nullopt, 7, 0},                      // the input's number wins
        {"人", std::nullopt, std::nullopt, -1, 0},              // in no line
        {"我", std::nullopt, std::nullopt, 2, 0},               // one character: the first of its lines
        {"我们", 9000, std::nullopt, 9000, IdxFile::StateForOswNumber(9000)},
        {"中国人", std::nullopt, kStateDeleted, 1, kStateDeleted},  // a deleted entry stays deleted
    };
    std::vector<ImportedWord> words;
    std::vector<WordRecord> records;
    std::vector<std::int32_t> osw;
    for (const Row& row : rows) {
        records.push_back(Word(row.text, 3));
        ImportedWord& w = words.emplace_back(Imported(records.back(), "in.inkml"));
        w.oswNumber = row.osw;
        w.state = row.state;
        osw.push_back(row.expectedOsw);
    }
    const ImportResult r = WriteImportedWords(Out("Set00000.IDX"), words, &list);
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_EQ(r.words, static_cast<std::int64_t>(std::size(rows)));
    CollectionBytes expected = BuildCollection(records, osw);
    // BuildCollection was given the numbers but not these states, so they are set in the entries
    // and the index is encoded again from them.
    for (std::size_t k = 0; k < std::size(rows); ++k) expected.entries[k].state = rows[k].expectedState;
    EXPECT_EQ(ReadFile(dir / "Set00000.IDX"), IdxBytes(expected.entries));
    EXPECT_EQ(ReadFile(dir / "Set00000.DAT"), expected.dat);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"Set00000.IDX", "Set00000.DAT"}));
}

TEST_F(Import, SegmentationIsKeptForTheLeadingRunOfBoxedWords) {
    struct Case {
        const char* name;
        const char* out;
        std::vector<bool> boxed;
        std::int64_t segmented;
        bool segmentationFiles;
        const char* note;  // a part of a note said, or null for none
    };
    // Only boxes before the first word without any count. With boxes on a and c but not b, one
    // word is segmented and the note names b; c's boxes are left out, since SDX records stand by
    // place. In the last case the name rules segmentation out, so three boxed words still give 0.
    const Case cases[] = {
        {"every word boxed: complete", "TestWord.IDX", {true, true, true}, 3, true, nullptr},
        {"a leading run: still being segmented", "TestWord.IDX", {true, true, false}, 2, true, "3个词中已切分2个"},
        {"boxes after a word without", "TestWord.IDX", {true, false, true}, 1, true, "在它们之前的b没有切分框"},
        {"no boxes at all: empty files to segment into", "TestWord.IDX", {false, false, false}, 0, true, "3个词中已切分0个"},
        {"a name without segmentation files", "Set00001.IDX", {true, true, true}, 0, false, "索引文件名为*Word.IDX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, since several use the same output name and a second import would
        // find it taken.
        TempDir here;
        std::vector<ImportedWord> words;
        const char* sources[] = {"a", "b", "c"};
        for (std::size_t k = 0; k < c.boxed.size(); ++k)
            words.push_back(Imported(Word("我们", 2), sources[k], c.boxed[k]));
        ImportOptions o;
        o.out = here / c.out;
        const ImportResult r = WriteImportedWords(o, words);
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(r.segmented, c.segmented);
        const std::string stem = std::string(c.out).substr(0, std::string(c.out).size() - 4);
        EXPECT_EQ(fs::exists(here / (stem + ".SDX")), c.segmentationFiles);
        EXPECT_EQ(fs::exists(here / (stem + ".SGM")), c.segmentationFiles);
        if (c.note)
            EXPECT_TRUE(NoteSays(r, c.note)) << (r.notes.empty() ? "no note" : r.notes.front());
        else
            EXPECT_TRUE(r.notes.empty()) << r.notes.front();
        const std::vector<Finding> findings = Findings(o.out);
        EXPECT_TRUE(findings.empty()) << findings[0].check;
    }
}

TEST_F(Import, BoxesAreFittedToTheirStrokes) {
    ImportedWord w = Imported(Word("我们", 2), "a", true);
    w.boxes->characters[0].left = 999;  // whatever the input said
    ASSERT_FALSE(WriteImportedWords(Out("TestWord.IDX"), {w}).error);
    // Word("我们", 2): stroke k at x = 10 + 20k .. 11 + 20k, y = 10 .. 11.
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM"), SgmWordBytes({{0, 10, 12, 10, 12, {0}}, {1, 10, 12, 30, 32, {1}}}));
}

TEST_F(Import, PacedTimesAndScaledPointsAreSaid) {
    std::vector<ImportedWord> words;
    for (int k = 0; k < 4; ++k) words.push_back(Imported(Word("我"), "in.pot: sample " + std::to_string(k)));
    words[1].pacedTimes = words[2].pacedTimes = true;
    words[3].scaled = true;
    const ImportResult r = WriteImportedWords(Out("Set00000.IDX"), words);
    ASSERT_FALSE(r.error) << r.error->text;
    // Samples 1 and 2 are paced, so the note counts 2 and names the first, sample 1; the scaled
    // one has a note of its own.
    EXPECT_TRUE(NoteSays(r, "2个词（第一个是in.pot: sample 1）没有时间"));
    EXPECT_TRUE(NoteSays(r, "1个词（in.pot: sample 3）的采样点已移动并缩放"));
}

// A word of 22 points, each with its mark: its marks, to spoil.
std::vector<std::uint16_t>& ManyMarks(ImportedWord& w) {
    // The first stroke grows to 20 points and the second keeps its 2, so point numbers run from 0
    // to 21. Needs a word built with two strokes.
    w.record.strokes[0].resize(20, Point16{1, 1});
    std::vector<std::uint16_t>& marks = w.record.markPointIndex;
    marks.resize(22);
    for (std::size_t k = 0; k < marks.size(); ++k) marks[k] = static_cast<std::uint16_t>(k);
    // There must be one delay for each mark, or the word would be refused for that instead of for
    // the spoiled mark.
    w.record.markDelayMs.resize(marks.size());
    return marks;
}

TEST_F(Import, AWordBeyondTheCapacitiesIsRefusedByItsSampleAndNothingIsLeft) {
    struct Case {
        const char* name;
        void (*spoil)(ImportedWord&);
        const char* says;
    };
    // Stroke, point and mark counts go one past their limits of 200, 200 and 5000. Marks must
    // strictly rise: setting mark 12 to 11 repeats the point of mark 11 and is refused at 12. With
    // 22 points the last valid mark is 21, so 22 is past the word. Stroke 5 is named in a word
    // that has strokes 0 and 1 only.
    const Case cases[] = {
        {"text", [](ImportedWord& w) { w.record.content.assign(22, 'a'); }, "text takes 22 bytes"},
        {"strokes", [](ImportedWord& w) { w.record.strokes.resize(kMaxStrokes + 1); }, "201 strokes"},
        {"points of a stroke", [](ImportedWord& w) { w.record.strokes[0].resize(kMaxStrokePoints + 1); },
         "stroke 0 has 201 points"},
        {"marks", [](ImportedWord& w) { w.record.markPointIndex.assign(kMaxMarks + 1, 0); }, "5001 timing marks"},
        {"marks out of order", [](ImportedWord& w) { w.record.markPointIndex[1] = 0; }, "timing mark 1"},
        {"delays", [](ImportedWord& w) { w.record.markDelayMs.pop_back(); }, "delays differ"},
        {"a mark out of order among many", [](ImportedWord& w) { ManyMarks(w)[12] = 11; }, "timing mark 12"},
        {"the last of many marks past the word", [](ImportedWord& w) { ManyMarks(w).back() = 22; }, "timing mark 21"},
        {"boxes for the text", [](ImportedWord& w) { w.boxes->characters.pop_back(); }, "1 character boxes for a text of 2"},
        {"a box's stroke", [](ImportedWord& w) { w.boxes->characters[1].strokes = {1, 5}; }, "names stroke 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ImportedWord> words;
        // Enough before it that bytes are in the temporary files already.
        for (int k = 0; k < 5000; ++k) words.push_back(Imported(Word("我们", 2, 20), "in.pot: sample " + std::to_string(k), true));
        ImportedWord& bad = words.emplace_back(Imported(Word("我们", 2), "late.inkml: word 3", true));
        c.spoil(bad);
        const ImportResult r = WriteImportedWords(Out("TestWord.IDX"), words);
        ASSERT_TRUE(r.error);
        // rfind with position 0 matches only at the start, so the text must begin with the
        // sample's source.
        EXPECT_EQ(r.error->text.rfind("late.inkml: word 3: ", 0), 0u) << r.error->text;
        EXPECT_NE(r.error->text.find(c.says), std::string::npos) << r.error->text;
        EXPECT_EQ(r.words, 0);
        EXPECT_TRUE(Listing(dir).empty());
    }
}

TEST_F(Import, AnExistingCollectionIsRefusedUnlessForced) {
    // Two of the four names are taken, which lets the forced run show that only those two get a
    // .bak.
    WriteFile(dir / "TestWord.IDX", LE32(0));
    WriteFile(dir / "TestWord.SGM", LE32(7));
    const std::vector<ImportedWord> words = {Imported(Word("我"), "a", true)};
    ImportOptions o = Out("TestWord.IDX");
    const ImportResult refused = WriteImportedWords(o, words);
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->text.find("--force"), std::string::npos) << refused.error->text;
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"TestWord.IDX", "TestWord.SGM"}));
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM"), LE32(7));

    o.force = true;
    ASSERT_FALSE(WriteImportedWords(o, words).error);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"TestWord.IDX", "TestWord.DAT", "TestWord.SDX", "TestWord.SGM",
                                                   "TestWord.IDX.bak", "TestWord.SGM.bak"}));
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM.bak"), LE32(7)) << "the collection replaced is kept";
    EXPECT_TRUE(Findings(o.out).empty());
}

TEST_F(Import, AStopFromTheProgressLeavesNothing) {
    std::vector<ImportedWord> words;
    for (int k = 0; k < 10000; ++k) words.push_back(Imported(Word("我"), "a", true));
    // Stops once at the first question and once later, when the import is under way; the words
    // must be enough for three questions to be asked.
    for (const int stopAt : {1, 3}) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        const ImportResult r = WriteImportedWords(Out("TestWord.IDX"), words, nullptr, [&](const ImportProgress&) {
            return ++asked == stopAt ? ImportReply::Stop : ImportReply::Go;
        });
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.error);
        EXPECT_EQ(asked, stopAt);
        EXPECT_TRUE(Listing(dir).empty());
    }
}

// Low byte first: 300 becomes 2C 01, and -1 becomes FF FF, which the stroke and sample ends in
// PotSample rely on.
void Put16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// A .pot sample of 我, tag trail byte first, of one stroke of `points` points.
std::string PotSample(int points) {
    std::string body = "\xD2\xCE";
    // Built by count, since a literal of two null characters would append nothing.
    body += std::string(2, '\0');
    Put16(body, 1);
    for (int p = 0; p < points; ++p) Put16(body, 10 + p % 50), Put16(body, 20);
    // The pair -1, 0 ends the stroke, and -1, -1 ends the sample.
    Put16(body, -1), Put16(body, 0);
    Put16(body, -1), Put16(body, -1);
    std::string out;
    // The size counts its own two bytes: with 3 points the body is 26 bytes and the sample 28.
    Put16(out, static_cast<int>(body.size() + 2));
    return out + body;
}

// The samples of a .pot file are written as they are read; a damaged sample
// further on is still what the import says, not what came of the words before it.
TEST_F(Import, ADamagedPotSampleIsSaidOverARefusalOrAStopBeforeIt) {
    struct Case {
        const char* name;
        int longAt;  // the sample whose stroke a record cannot hold, or 0
        int stopAt;  // the question of the progress that says stop, or 0
    };
    // All three must report sample 5001. In the second case sample 2 has one point too many to be
    // written; in the third the second question is answered with Stop. Both come before the
    // damaged sample in writing order.
    const Case cases[] = {{"nothing before", 0, 0}, {"a refusal before", 2, 0}, {"a stop before", 0, 2}};
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pot;
        for (int k = 1; k <= 5000; ++k) pot += PotSample(k == c.longAt ? kMaxStrokePoints + 1 : 3);
        // Five of 28 bytes: the sample breaks off before its stroke count, so the header itself is
        // incomplete.
        pot += PotSample(3).substr(0, 5);
        WriteFile(dir / "in/a.pot", Bytes(pot.begin(), pot.end()));
        ImportOptions o;
        o.format = ImportFormat::Pot;
        o.out = dir / "out/TestWord.IDX";
        o.inputs = {dir / "in/a.pot"};
        int asked = 0;
        const ImportResult r = ImportCollection(o, [&](const ImportProgress&) {
            return ++asked == c.stopAt ? ImportReply::Stop : ImportReply::Go;
        });
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->text.rfind(dir / "in/a.pot" + ": sample 5001 (byte ", 0), 0u) << r.error->text;
        EXPECT_NE(r.error->text.find("ends inside the sample's header"), std::string::npos) << r.error->text;
        // Even when Stop was answered, the damaged input wins over it.
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(r.words, 0);
        EXPECT_TRUE(r.notes.empty());
        EXPECT_TRUE(Listing(dir.path() / "out").empty());
    }
}

// Read ahead of the writing, a .pot file's words still come out in order, and
// a refusal deep in the file stops the import at that sample.
TEST_F(Import, APotFileIsWrittenInOrderAndARefusalDeepInItStopsThere) {
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    ImportOptions o;
    o.format = ImportFormat::Pot;
    o.out = dir / "out/TestWord.IDX";
    o.inputs = {dir / "in/a.pot"};
    constexpr int kSamples = 5000;
    // The refused run comes first: it leaves the output names free, whereas the good run takes
    // them.
    for (const int longAt : {3777, 0}) {
        SCOPED_TRACE(longAt);
        std::string pot;
        // Lengths go from 1 to 200 points, the most a stroke may have, so neighbours differ and
        // two swapped samples would show in the DAT.
        for (int k = 1; k <= kSamples; ++k) pot += PotSample(k == longAt ? kMaxStrokePoints + 1 : 1 + k % 200);
        WriteFile(dir / "in/a.pot", Bytes(pot.begin(), pot.end()));
        const ImportResult r = ImportCollection(o);
        if (longAt) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->text.rfind(dir / "in/a.pot" + ": sample 3777: ", 0), 0u) << r.error->text;
            EXPECT_TRUE(Listing(dir.path() / "out").empty());
            continue;
        }
        ASSERT_FALSE(r.error) << r.error->text;
        EXPECT_EQ(r.words, kSamples);
        // Each sample's record as PotSample made it, its points timed at the fixed pace.
        Bytes dat;
        for (int k = 1; k <= kSamples; ++k) {
            const int n = 1 + k % 200;
            std::vector<Point16> stroke;
            for (int p = 0; p < n; ++p) stroke.push_back({static_cast<std::uint16_t>(10 + p % 50), 20});
            // MakeWord's own marks are replaced by one mark per point, with delay 0 for the first
            // and 10 for the rest.
            WordRecord w = MakeWord(Gbk("我"), {stroke});
            w.markPointIndex.clear();
            w.markDelayMs.clear();
            for (int p = 0; p < n; ++p) {
                w.markPointIndex.push_back(static_cast<std::uint16_t>(p));
                w.markDelayMs.push_back(p ? 10 : 0);
            }
            const Bytes record = RecordBytes(w);
            dat.insert(dat.end(), record.begin(), record.end());
        }
        // The DAT is the records end to end. Compared as a bool, so a mismatch does not print both
        // files byte by byte.
        EXPECT_TRUE(ReadFile(dir / "out/TestWord.DAT") == dat);
    }
}

TEST_F(Import, InputsThatCannotBeReadAreRefusedByName) {
    WriteFile(dir / "bad.inkml", Bytes{'<', '!', 'D', 'O', 'C'});
    fs::create_directory(dir / "empty");
    WriteFile(dir / "empty/words.txt", LE32(1));
    fs::create_directory(dir / "out");
    struct Case {
        ImportFormat format;
        std::string input, out, says;
    };
    // The same folder and the same bad file are tried in both formats. In the last row both the
    // input and the output name are bad, and it is the output name that the error must speak of.
    const Case cases[] = {
        {ImportFormat::Inkml, dir / "missing.inkml", "A.IDX", dir / "missing.inkml"},
        {ImportFormat::Inkml, dir / "empty", "A.IDX", "no InkML file (*.inkml) in the folder " + dir / "empty"},
        {ImportFormat::Pot, dir / "empty", "A.IDX", "no .pot file (*.pot) in the folder"},
        {ImportFormat::Inkml, dir / "bad.inkml", "A.IDX", dir / "bad.inkml"},
        {ImportFormat::Pot, dir / "bad.inkml", "A.IDX", dir / "bad.inkml"},
        {ImportFormat::Inkml, dir / "bad.inkml", "A.dat", "not the name of an index file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " as " + c.out);
        ImportOptions o;
        o.format = c.format;
        o.out = dir / ("out/" + c.out);
        o.inputs = {c.input};
        const ImportResult r = ImportCollection(o);
        ASSERT_TRUE(r.error);
        EXPECT_NE(r.error->text.find(c.says), std::string::npos) << r.error->text;
        EXPECT_TRUE(Listing(dir.path() / "out").empty());
    }
}

}  // namespace
}  // namespace virko::test
