/*
 * Checks the list of sample words as raw bytes cut into lines numbered from 0. Only CR LF ends a
 * line, so bytes after the last pair are kept but belong to no line. TextOf leads from a number to
 * its text and NumberOf back, with nullopt and -1 where there is none. The parameterized cases
 * hand their bytes over with Assign, while the Load tests write files to a temporary folder, and a
 * Load that fails must leave the earlier lines in place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CollectionBuilder.h"
#include "formats/SampleWordsFile.h"

namespace virko {
namespace {

using namespace std::string_literals;
using test::Bytes;

// Goes by the string's length and not by a terminator, so zero bytes inside a text are kept.
Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

SampleWordsFile FromText(const std::string& s) {
    SampleWordsFile f;
    f.Assign(ToBytes(s));
    return f;
}

struct LinesCase {
    const char* name;
    std::string file;
    std::vector<std::string> lines;  // every reachable line, in order
};

class SampleWordsLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SampleWordsLines, CountsOnlyCrLfAndGivesEachLineWithoutIt) {
    const LinesCase& c = GetParam();
    const SampleWordsFile f = FromText(c.file);

    ASSERT_EQ(f.LineCount(), static_cast<std::int32_t>(c.lines.size()));
    // The static count over bare bytes and the object's own count must never differ.
    EXPECT_EQ(SampleWordsFile::CountLines(f.Bytes().data(), f.Bytes().size()), f.LineCount());
    EXPECT_EQ(f.Bytes(), ToBytes(c.file));  // kept byte for byte
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
        EXPECT_EQ(f.TextOf(static_cast<std::int32_t>(k)), std::optional<std::string>(c.lines[k])) << "line " << k;
    }
    // The nearest numbers outside on both sides; for an empty file the second of them is 0.
    EXPECT_EQ(f.TextOf(-1), std::nullopt);
    EXPECT_EQ(f.TextOf(f.LineCount()), std::nullopt);
}

// In "ab\r\r\n" only the last CR belongs to the line end, so the text keeps the first one.
// ZeroBytesInText needs the s suffix, since a plain literal would be cut at its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, SampleWordsLines,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"TwoGbkLines", test::Gbk("中国\r\n汉字\r\n"), {test::Gbk("中国"), test::Gbk("汉字")}},
        LinesCase{"LastLineWithoutCrLf", "ab\r\ncd", {"ab"}},
        LinesCase{"OnlyTrailingBytes", "abc", {}},
        LinesCase{"LfOnly", "ab\ncd\n", {}},
        LinesCase{"CrOnly", "ab\rcd\r", {}},
        LinesCase{"LfCr", "ab\n\rcd", {}},
        LinesCase{"CrCrLfKeepsTheFirstCr", "ab\r\r\ncd\r\n", {"ab\r", "cd"}},
        LinesCase{"EmptyLines", "\r\n\r\nx\r\n", {"", "", "x"}},
        LinesCase{"LoneLfInsideALine", "a\nb\r\n", {"a\nb"}},
        LinesCase{"ZeroBytesInText", "a\0b\r\n"s, {"a\0b"s}},
        LinesCase{"CrLfCutAtTheEnd", "ab\r\ncd\r", {"ab"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    std::string file;
    std::string text;
    std::int32_t number;
};

// The reverse of TextOf: from a text to the number of its line, compared whole and byte for byte.
class SampleWordsNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SampleWordsNumber, IsTheFirstLineWithExactlyTheseBytes) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(FromText(c.file).NumberOf(c.text), c.number);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SampleWordsNumber,
    ::testing::Values(
        NumberCase{"First", test::Gbk("中国\r\n汉字\r\n"), test::Gbk("中国"), 0},
        NumberCase{"Second", test::Gbk("中国\r\n汉字\r\n"), test::Gbk("汉字"), 1},
        NumberCase{"DuplicateGivesTheEarlier", "x\r\nab\r\nab\r\n", "ab", 1},
        NumberCase{"PrefixIsNoMatch", test::Gbk("中国人\r\n"), test::Gbk("中国"), -1},
        NumberCase{"LongerIsNoMatch", test::Gbk("中\r\n"), test::Gbk("中国"), -1},
        NumberCase{"TrailingBytesAreNoLine", "ab\r\ncd", "cd", -1},
        NumberCase{"CrBelongsToTheText", "ab\r\r\n", "ab\r", 0},
        NumberCase{"CrBelongsToTheTextSoNoMatch", "ab\r\r\n", "ab", -1},
        NumberCase{"EmptyTextFindsAnEmptyLine", "ab\r\n\r\n", "", 1},
        NumberCase{"EmptyTextWithoutEmptyLine", "ab\r\n", "", -1},
        NumberCase{"EmptyFile", "", "ab", -1},
        NumberCase{"LfOnlyFile", "ab\n", "ab", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleWordsFile, LoadReadsTheWholeFileInBinary) {
    test::TempDir dir;
    // The bytes from 0x1A on follow the last CR LF, so they must come back from Bytes() while the
    // count stays at 2.
    const Bytes bytes = ToBytes(test::Gbk("中国\r\n汉字\r\n\x1A尾"));  // 0x1A must not end a binary read
    test::WriteFile(dir / kSampleWordsFileName, bytes);

    SampleWordsFile f;
    ASSERT_TRUE(f.Load(dir / kSampleWordsFileName));
    EXPECT_EQ(f.Bytes(), bytes);
    EXPECT_EQ(f.LineCount(), 2);
    EXPECT_EQ(f.TextOf(1), test::Gbk("汉字"));
}

TEST(SampleWordsFile, LoadOfAnEmptyFileGivesNoLines) {
    test::TempDir dir;
    test::WriteFile(dir / "empty.OSW", {});
    // Starts with a line, so the test also shows that loading an empty file clears what was there.
    SampleWordsFile f = FromText("old\r\n");
    ASSERT_TRUE(f.Load(dir / "empty.OSW"));
    EXPECT_TRUE(f.Bytes().empty());
    EXPECT_EQ(f.LineCount(), 0);
    EXPECT_EQ(f.TextOf(0), std::nullopt);
}

TEST(SampleWordsFile, LoadFailsOnAMissingFileOrADirectoryAndKeepsWhatItHad) {
    test::TempDir dir;
    SampleWordsFile f = FromText("old\r\n");

    EXPECT_FALSE(f.Load(dir / "missing.OSW"));
    // On Linux a directory can be opened for reading and fails only when it is read, so checking
    // the open alone would not catch this.
    EXPECT_FALSE(f.Load(dir.path().string()));

    EXPECT_EQ(f.LineCount(), 1);
    EXPECT_EQ(f.TextOf(0), "old");
}

// Three lines give way to one: neither the old count nor an old text may still be found.
TEST(SampleWordsFile, AssignReplacesEarlierLines) {
    SampleWordsFile f = FromText("a\r\nb\r\nc\r\n");
    f.Assign(ToBytes("z\r\n"));
    EXPECT_EQ(f.LineCount(), 1);
    EXPECT_EQ(f.TextOf(1), std::nullopt);
    EXPECT_EQ(f.NumberOf("b"), -1);
    EXPECT_EQ(f.NumberOf("z"), 0);
}

TEST(SampleWordsFile, DefaultHasNoLines) {
    const SampleWordsFile f;
    EXPECT_EQ(f.LineCount(), 0);
    EXPECT_EQ(f.TextOf(0), std::nullopt);
    // An empty text matches an empty line, not the lack of lines.
    EXPECT_EQ(f.NumberOf(""), -1);
    // A null pointer is allowed together with a length of 0.
    EXPECT_EQ(SampleWordsFile::CountLines(nullptr, 0), 0);
}

}  // namespace
}  // namespace virko
