/*
 * Checks GbkCodec's conversions between GBK bytes and UTF-8 against fixed byte strings, so an
 * error that cancels itself out over a round trip still shows. Tables of cases feed parameterized
 * tests: good text must pass both ways, bad GBK bytes must be replaced and reported, and text GBK
 * cannot hold must be refused. AppendUtf8 is instead held to what ToUtf8 and FromUtf8 say of the
 * same bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "formats/GbkCodec.h"

namespace virko {
namespace {

using namespace std::string_literals;

// U+FFFD in UTF-8, expected once for each bad byte.
const std::string kFffd = "\xEF\xBF\xBD";

// The name becomes part of the test's name, so it must be unique in its table and made of letters,
// digits or underscores.
struct RoundTripCase {
    const char* name;
    std::string utf8;
    std::string gbk;
};

class GbkRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(GbkRoundTrip, EncodesToKnownBytesAndDecodesBack) {
    const RoundTripCase& c = GetParam();
    std::string gbk;
    ASSERT_TRUE(GbkCodec::FromUtf8(c.utf8, gbk));
    EXPECT_EQ(gbk, c.gbk);

    // Decoding starts from the table's bytes, not the encoder's output, so each direction is
    // judged on its own.
    const GbkDecodeResult back = GbkCodec::ToUtf8(c.gbk);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.utf8, c.utf8);
}

// Mixed splits its literal because a hex escape takes in every hex digit that follows: \xD0B would
// be one number. The s suffix keeps the zero byte, where a plain C string would end.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkRoundTrip,
    ::testing::Values(
        RoundTripCase{"Empty", "", ""},
        RoundTripCase{"Ascii", "Word 42, ok!", "Word 42, ok!"},
        RoundTripCase{"Chinese", "中国汉字", "\xD6\xD0\xB9\xFA\xBA\xBA\xD7\xD6"},
        RoundTripCase{"Mixed", "A中B", "A\xD6\xD0" "B"},
        // 0x8140 lies outside GB2312: only a real GBK table has it.
        RoundTripCase{"GbkExtension", "丂", "\x81\x40"},
        RoundTripCase{"FullwidthComma", "，", "\xA3\xAC"},
        RoundTripCase{"EmbeddedZero", "a\0b"s, "a\0b"s}),
    [](const auto& info) { return std::string(info.param.name); });

// Grows to 12000 bytes of UTF-8 and 9000 of GBK, so a conversion done in fixed pieces would meet
// characters cut by a boundary.
TEST(GbkCodec, LongTextSurvivesTheRoundTrip) {
    std::string utf8, gbk;
    for (int i = 0; i < 3000; ++i) {
        utf8 += "中x";
        gbk += "\xD6\xD0x";
    }
    std::string encoded;
    ASSERT_TRUE(GbkCodec::FromUtf8(utf8, encoded));
    EXPECT_EQ(encoded, gbk);
    const GbkDecodeResult back = GbkCodec::ToUtf8(gbk);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.utf8, utf8);
}

struct BadBytesCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

class GbkBadBytes : public ::testing::TestWithParam<BadBytesCase> {};

TEST_P(GbkBadBytes, AreReplacedAndReported) {
    const BadBytesCase& c = GetParam();
    const GbkDecodeResult r = GbkCodec::ToUtf8(c.gbk);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.utf8, c.utf8);
}

// In LeadBeforeAscii, 0x30 is too low for a second byte, so 0x81 alone is replaced and the digit
// survives.
INSTANTIATE_TEST_SUITE_P(
    Bytes, GbkBadBytes,
    ::testing::Values(
        BadBytesCase{"OnlyALeadByte", "\xD6", kFffd},
        BadBytesCase{"OddLastByte", "\xD6\xD0\xB9", "中" + kFffd},
        // The byte after a stray lead byte starts a character of its own.
        BadBytesCase{"LeadBeforeAscii", "\x81" "0", kFffd + "0"},
        BadBytesCase{"LeadBeforeNewline", "\xD6\n\xB9\xFA", kFffd + "\n国"},
        BadBytesCase{"ByteFF", "a\xFF" "b", "a" + kFffd + "b"},
        BadBytesCase{"TwoBadBytes", "\xFF\xFF", kFffd + kFffd},
        BadBytesCase{"BadThenGood", "\xFF\xD6\xD0", kFffd + "中"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GbkCodec, PointerOverloadReadsExactlyTheGivenBytes) {
    const std::uint8_t bytes[] = {0xD6, 0xD0, 0xB9, 0xFA};
    const GbkDecodeResult whole = GbkCodec::ToUtf8(bytes, 4);
    EXPECT_TRUE(whole.valid);
    EXPECT_EQ(whole.utf8, "中国");

    // The fourth byte is still in the array, so reading past the count would give 国 and a valid
    // result.
    const GbkDecodeResult cut = GbkCodec::ToUtf8(bytes, 3);
    EXPECT_FALSE(cut.valid);
    EXPECT_EQ(cut.utf8, "中" + kFffd);
}

struct NotEncodableCase {
    const char* name;
    std::string utf8;
};

class GbkNotEncodable : public ::testing::TestWithParam<NotEncodableCase> {};

TEST_P(GbkNotEncodable, FailsAndLeavesTheOutputAlone) {
    std::string gbk = "before";
    EXPECT_FALSE(GbkCodec::FromUtf8(GetParam().utf8, gbk));
    EXPECT_EQ(gbk, "before");
}

// Emoji and Hangul are well-formed but have no GBK code; the other four are malformed UTF-8. Emoji
// and TruncatedUtf8 begin with a character that converts, which must not reach the output either.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkNotEncodable,
    ::testing::Values(
        NotEncodableCase{"Emoji", "a\xF0\x9F\x98\x80"},
        NotEncodableCase{"Hangul", "한"},
        NotEncodableCase{"TruncatedUtf8", "中\xE4\xB8"},
        NotEncodableCase{"StrayContinuation", "\x80" "abc"},
        NotEncodableCase{"Overlong", "\xC0\x80"},
        NotEncodableCase{"Surrogate", "\xED\xA0\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AppendCase {
    const char* name;
    std::string gbk;
};

class GbkAppendUtf8 : public ::testing::TestWithParam<AppendCase> {};

// The table that learns each character must say what the whole conversion
// says, the second time a text is met as the first; a text it cannot cut into
// characters it leaves to the whole conversion, appending nothing of it.
TEST_P(GbkAppendUtf8, AgreesWithTheWholeConversion) {
    const std::string& gbk = GetParam().gbk;
    const GbkDecodeResult whole = GbkCodec::ToUtf8(gbk);
    std::string back;
    const bool gives = GbkCodec::FromUtf8(whole.utf8, back) && back == gbk;
    for (int pass = 0; pass < 2; ++pass) {
        std::string out = "before";
        // Starts as the opposite of the wanted value, so a call that succeeds without setting it
        // fails the test.
        bool reversible = !gives;
        // For valid text either result passes, as long as a refusal appends nothing. For bytes
        // ToUtf8 calls invalid, only refusal passes.
        if (GbkCodec::AppendUtf8(gbk, out, &reversible)) {
            EXPECT_TRUE(whole.valid);
            EXPECT_EQ(out, "before" + whole.utf8) << "pass " << pass;
            EXPECT_EQ(reversible, gives) << "pass " << pass;
        } else {
            EXPECT_EQ(out, "before") << "pass " << pass;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GbkAppendUtf8,
    ::testing::Values(
        AppendCase{"Empty", ""},
        AppendCase{"Ascii", "Word 42"},
        AppendCase{"Chinese", "\xD6\xD0\xB9\xFA\xBA\xBA\xD7\xD6"},
        AppendCase{"GbkExtension", "\x81\x40" "a"},
        AppendCase{"EmbeddedZero", "a\0b"s},
        AppendCase{"OnlyALeadByte", "\xD6"},
        AppendCase{"OddLastByte", "\xD6\xD0\xB9"},
        AppendCase{"LeadBeforeAscii", "\x81" "0"},
        AppendCase{"ByteFF", "a\xFF" "b"},
        AppendCase{"Byte80", "\x80"},
        AppendCase{"Byte80BeforeChinese", "\x80\xD6\xD0"},
        AppendCase{"UserDefinedArea", "\xAA\xA1\xF8\xFE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GbkCodec, ConvertsOnSeveralThreadsAtOnce) {
    // A descriptor shared between threads mixes up their conversions.
    constexpr int kThreads = 8;
    // One counter a thread, sized before any starts, so the increments need no lock; they are read
    // only after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // Each thread has its own count of a's, 1 to 8, so another thread's text would not
            // match.
            const std::string gbk = std::string(static_cast<std::size_t>(t + 1), 'a') + "\xD6\xD0\xFF\xB9\xFA";
            const std::string utf8 = std::string(static_cast<std::size_t>(t + 1), 'a') + "中" + kFffd + "国";
            for (int i = 0; i < 2000; ++i) {
                const GbkDecodeResult r = GbkCodec::ToUtf8(gbk);
                std::string back;
                if (r.utf8 != utf8 || r.valid || !GbkCodec::FromUtf8("汉字", back) || back != "\xBA\xBA\xD7\xD6")
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
}  // namespace virko
