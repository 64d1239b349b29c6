// Reading one record after another, as the readers of whole collections do:
// a word decoded over the word before, records laid out where they lie,
// blocks parsed over the block before, and a window over a file.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "CollectionBuilder.h"
#include "SgmBlockExpect.h"
#include "formats/DatFile.h"
#include "formats/GbkCodec.h"
#include "formats/ReadWindow.h"
#include "formats/SdxFile.h"
#include "formats/SgmFile.h"

namespace virko::test {
namespace {

// The comparisons of whole words below compare values, byte for byte.
static_assert(std::has_unique_object_representations_v<CurrentWord>);

// A word of `strokes` strokes of `points` points each, every point timed, the
// coordinates told apart by `seed` so that a stale point shows.
WordRecord Ink(std::size_t contentBytes, int strokes, int points, int seed) {
    // The point at index p of stroke s gets x = seed + 7s + p and y = 3 seed + s + 11p, so with
    // seed 1 the point 2 of stroke 3 lies at (24, 28).
    std::vector<std::vector<Point16>> ink(static_cast<std::size_t>(strokes));
    for (int s = 0; s < strokes; ++s)
        for (int p = 0; p < points; ++p)
            ink[static_cast<std::size_t>(s)].push_back(
                {static_cast<std::uint16_t>(seed + 7 * s + p), static_cast<std::uint16_t>(seed * 3 + s + 11 * p)});
    WordRecord w = MakeWord(std::string(contentBytes, static_cast<char>(0xB0 + seed % 16)), ink, 3 + seed % 5);
    return w;
}

// The first n bytes of a record, to stand for one that ends too early. n must not exceed b.size(),
// or the end iterator runs past the buffer.
Bytes Cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// The largest word the capacities take, and what is beyond them part way in.
Bytes Largest() {
    WordRecord w = Ink(kMaxContentBytes, kMaxStrokes, kMaxStrokePoints, 1);
    // Both mark vectors are brought to the same length, one entry for each mark, whatever MakeWord
    // put there.
    w.markPointIndex.resize(kMaxMarks);
    w.markDelayMs.resize(kMaxMarks);
    for (int k = 0; k < kMaxMarks; ++k) {
        // Each mark gets an index and a delay of its own, k and 1000 + k, so a mark left over or
        // read from the wrong place shows as a difference.
        w.markPointIndex[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
        w.markDelayMs[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(1000 + k);
    }
    return w.Encode();
}
// The fourth of five strokes is one point over the capacity. Three good strokes come before it, so
// a decoder has already taken in part of the word when it meets the fault.
Bytes PointsOverPartWay() {
    WordRecord w = Ink(4, 5, 20, 9);
    w.strokes[3].resize(kMaxStrokePoints + 1, {1, 1});
    return w.Encode();
}
// One stroke of one point: decoded after a larger word, it leaves the most room for remains. Its
// seed differs from those of the other records, so its content bytes differ too.
Bytes Small() { return Ink(2, 1, 1, 5).Encode(); }
Bytes Medium() { return Ink(6, 12, 30, 2).Encode(); }

struct SequenceCase {
    const char* name;
    std::vector<Bytes> records;  // decoded one after another into one word
};

// GoogleTest finds this by its name and signature and prints the case's name in messages, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// Puts the largest word before each cut, so that whatever a cut record fails to fill would still
// hold that word's bytes.
std::vector<Bytes> EveryCutAfterTheLargest() {
    std::vector<Bytes> out;
    const Bytes m = Medium();
    // Cuts after 1, 38, 75 and so on bytes, which fall within different fields as n grows. The
    // whole record is never among them, since n stays below its size.
    for (std::size_t n = 1; n < m.size(); n += 37) {
        out.push_back(Largest());
        out.push_back(Cut(m, n));
    }
    return out;
}

class DecodeInOrder : public ::testing::TestWithParam<SequenceCase> {};

// After every record the word is exactly what decoding that record alone into
// a zeroed word gives: no stroke, point, mark or content byte of an earlier word stays.
TEST_P(DecodeInOrder, EachWordIsAsIfDecodedAlone) {
    // make_unique value-initializes both words, so they start out equal and zeroed. From then on
    // the test itself clears neither.
    auto reused = std::make_unique<CurrentWord>();
    auto alone = std::make_unique<CurrentWord>();
    int step = 0;
    for (const Bytes& rec : GetParam().records) {
        // Exactly the record's bytes on the heap, so that a sanitizer sees any overread.
        auto buf = std::make_unique<std::uint8_t[]>(rec.size());
        std::memcpy(buf.get(), rec.data(), rec.size());
        // The reference for the step. It holds only as long as DecodeRecord leaves nothing of the
        // record before in `alone`, which goes from step to step uncleared.
        const DatFile::Decode expected = DatFile::DecodeRecord(buf.get(), rec.size(), 0, *alone);
        EXPECT_EQ(DatFile::DecodeRecordReusing(buf.get(), rec.size(), 0, *reused), expected) << step;
        // Compared after refused records too: a failed decode must leave the same bytes on both
        // paths, not only return the same result.
        EXPECT_EQ(std::memcmp(reused.get(), alone.get(), sizeof(CurrentWord)), 0) << "step " << step;
        ++step;
    }
}

// Order within a case matters, as one word goes through all its records. In overCapacityFields
// each record with a single large field (22, 201, 5001) follows a good word, so there is something
// to leave behind. GoogleTest takes the names into the test names: they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeInOrder,
    ::testing::Values(
        SequenceCase{"fewerStrokesPointsMarksAndBytesAfterMore", {Largest(), Small(), Medium(), Small()}},
        SequenceCase{"moreAfterFewer", {Small(), Medium(), Largest()}},
        SequenceCase{"anEmptyRecordAfterTheLargest", {Largest(), WordRecord{}.Encode(), Medium()}},
        SequenceCase{"everyCutAfterTheLargest", EveryCutAfterTheLargest()},
        SequenceCase{"overCapacityPartWayAfterMore", {Largest(), PointsOverPartWay(), Small()}},
        SequenceCase{"overCapacityFields",
                     {Largest(), Cat({{22}, Bytes(30, 'a')}), Medium(), Cat({{0}, LE16(0), LE16(201), LE16(0)}),
                      Medium(), Cat({{0}, LE16(0), LE16(0), LE16(5001)}), Small()}},
        SequenceCase{"aWordAfterARefusedOne", {Medium(), Cut(Largest(), 90000), Small(), Largest()}}),
    [](const auto& info) { return std::string(info.param.name); });

// A fixture of its own, so that this test gets its own list of cases while sharing the
// SequenceCase type with DecodeInOrder.
class LayOutRecords : public ::testing::TestWithParam<SequenceCase> {};

// The layout of a record says what its decoded word holds, and refuses what
// the decoder refuses.
TEST_P(LayOutRecords, SaysWhatTheDecodedWordHolds) {
    auto word = std::make_unique<CurrentWord>();
    // One layout serves all the records of a case, so counts or pointers kept from an earlier
    // record would show here as well.
    auto layout = std::make_unique<RecordLayout>();
    int step = 0;
    for (const Bytes& rec : GetParam().records) {
        // The layout is read through pointers further down, so the buffer has to live until the
        // end of the pass.
        auto buf = std::make_unique<std::uint8_t[]>(rec.size());
        std::memcpy(buf.get(), rec.data(), rec.size());
        const DatFile::Decode expected = DatFile::DecodeRecord(buf.get(), rec.size(), 0, *word);
        ASSERT_EQ(DatFile::LayOut(buf.get(), rec.size(), 0, *layout), expected) << step;
        const RecordLayout& r = *layout;
        // The counts must agree for refused records as well, so these checks stand before the
        // branch on the result. They also bound the loops below, which index both the layout and
        // the word.
        ASSERT_EQ(r.contentLength, word->contentLength) << step;
        ASSERT_EQ(r.pointCount, word->pointCount);
        ASSERT_EQ(r.strokeCount, word->strokeCount);
        ASSERT_EQ(r.markCount, word->markCount);
        // A refused record offers no content pointer, and there is nothing more in it to compare.
        if (expected != DatFile::Decode::Ok) {
            EXPECT_EQ(r.content, nullptr);
            continue;
        }
        EXPECT_EQ(std::memcmp(r.content, word->content, r.contentLength), 0);
        for (int k = 0; k < r.markCount; ++k) {
            ASSERT_EQ(r.MarkPointIndex(static_cast<std::size_t>(k)), word->markPointIndex[k]);
            // The delays lie one after another as 32-bit values, so that of mark k begins at byte
            // 4k: mark 3 at byte 12.
            ASSERT_EQ(record_walk::U32At(r.markDelays + 4 * k), word->markDelayMs[k]);
        }
        for (int s = 0; s < r.strokeCount; ++s) {
            // An assertion that stops the test, because the loop below runs to the layout's count
            // and reads the decoded stroke with the same index.
            ASSERT_EQ(r.strokes[s].pointCount, word->strokes[s].pointCount);
            for (int p = 0; p < r.strokes[s].pointCount; ++p) {
                ASSERT_EQ(r.PointOf(s, p).x, word->strokes[s].points[p].x);
                ASSERT_EQ(r.PointOf(s, p).y, word->strokes[s].points[p].y);
            }
        }
        ++step;
    }
}

// The empty record in wordsOfEverySize has no marks or strokes to loop over, so for it the counts
// are what is checked.
INSTANTIATE_TEST_SUITE_P(
    Records, LayOutRecords,
    ::testing::Values(SequenceCase{"wordsOfEverySize", {Largest(), Small(), Medium(), WordRecord{}.Encode()}},
                      SequenceCase{"everyCut", EveryCutAfterTheLargest()},
                      SequenceCase{"overCapacity", {Medium(), PointsOverPartWay(), Cat({{22}, Bytes(30, 'a')})}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- SGM blocks parsed one over another ----

TEST(SgmParseInOrder, EachBlockIsAsIfParsedAlone) {
    std::vector<SgmBox> many;
    // As many characters as a block may hold, each with different numbers: k = 2 gives 2, 2, 11,
    // 4, 13 and the strokes 2, 42, 102.
    for (int k = 0; k < kMaxSgmCharacters; ++k) many.push_back({k, k, k + 9, 2 * k, 2 * k + 9, {k, k + 40, k + 100}});
    const Bytes big = SgmWordBytes(many);
    const Bytes two = SgmWordBytes({{0, 1, 2, 3, 4, {0, 1}}, {1, 5, 6, 7, 8, {2}}});
    // Claims two characters. The first is whole, with the one stroke 0; the second has its five
    // numbers and then a count of 999 strokes with no bytes behind it, so the fault comes after a
    // character was already parsed.
    const Bytes badStrokes = Cat({LE32(2), LE32(0), LE32(1), LE32(2), LE32(3), LE32(4), LE32(1), LE32(0), LE32(1),
                                  LE32(1), LE32(1), LE32(1), LE32(1), LE32(999)});
    // Good blocks and faults at different depths: in the count itself, in its value, and inside a
    // character. cutInTheCount leaves three of the four count bytes.
    const std::vector<std::pair<const char*, Bytes>> blocks = {
        {"big", big},
        {"two", two},
        {"cutInACharacter", Cut(big, 200)},
        {"cutInTheCount", Cut(two, 3)},
        {"badCount", LE32(static_cast<std::uint32_t>(-4))},
        {"tooManyCharacters", LE32(kMaxSgmCharacters + 1)},
        {"badStrokeCount", badStrokes},
        {"noCharacters", LE32(0)},
    };
    // Declared outside the loops on purpose: the same object goes through all 64 ordered pairs, a
    // block after itself included.
    SgmBlock reused;
    // Every block after every other, and at an offset outside the buffer.
    for (const auto& [before, b1] : blocks) {
        for (const auto& [name, b2] : blocks) {
            // Puts `reused` into the state under test. Without it each block would only ever
            // follow the parse at an outside offset that ends the pass before.
            SgmFile::ParseBlockInto(b1.data(), b1.size(), 0, reused);
            SgmFile::ParseBlockInto(b2.data(), b2.size(), 0, reused);
            ExpectSameBlock(reused, SgmFile::ParseBlock(b2.data(), b2.size(), 0),
                            std::string(name) + " after " + before);
            // An offset equal to the size is the first one outside. The result must equal a
            // default block, although `reused` has just held the contents of b2.
            SgmFile::ParseBlockInto(b2.data(), b2.size(), static_cast<std::int64_t>(b2.size()), reused);
            ExpectSameBlock(reused, SgmBlock{}, std::string("outside after ") + name);
        }
    }
}

TEST(SdxRecords, ARecordFromItsBytesIsTheRecordReadFromTheFile) {
    TempDir dir;
    const Bytes sdx = SdxBytes({0, 77, 0x01020304}, {5, -6, 7});
    WriteFile(dir / "a.SDX", sdx);
    CFile f;
    // Open returns an error, so false means that it succeeded.
    ASSERT_FALSE(CFile::Open(dir / "a.SDX", CFile::Mode::ReadOnly, f));
    for (std::int32_t k = 0; k < 3; ++k) {
        SdxRecord read;
        ASSERT_TRUE(SdxFile::ReadRecord(f, k, read));
        const SdxRecord at = SdxFile::RecordAt(sdx.data() + SdxRecordAt(k));
        // Comparing the encoded forms covers what a record encodes in one check, without naming
        // its fields.
        EXPECT_EQ(at.Encode(), read.Encode()) << k;
    }
    // The four bytes of this offset all differ, so a wrong byte order would show; the -6 below
    // does the same for a lost sign.
    EXPECT_EQ(SdxFile::RecordAt(sdx.data() + SdxRecordAt(2)).sgmOffset, 0x01020304);
    EXPECT_EQ(SdxFile::RecordAt(sdx.data() + SdxRecordAt(1)).oswNumber, -6);
}

// ---- GBK text told valid without converting it ----

TEST(GbkValidity, IsWhatTheConversionSays) {
    std::vector<std::string> texts;
    // All 256 single bytes and all 65536 pairs, so each combination of a first and a second byte
    // is tried, zero bytes included.
    for (int a = 0; a < 256; ++a) {
        texts.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    for (const char* t : {"", "abc", "\xCE\xD2\xC3\xC7", "\xCE\xD2\xC3", "a\xCE", "\xCE\xD2\x80\xC3\xC7", "\xFF\xCE\xD2",
                          "\xCE\xD2" "a" "\xC3\xC7", "\xCE\x7F\xD2", "\x81\x40\xFE\xFE", "\xA1\xA1\xA1"})
        texts.emplace_back(t);
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int k = 0; k < 20000; ++k) {
        // Lengths from 1 to 21, so that characters begin at odd and even places and texts end both
        // after and within a pair.
        std::string t(1 + rng() % 21, '\0');
        // Mostly bytes a GBK text is made of, some others among them.
        for (char& c : t) c = static_cast<char>(rng() % 4 ? 0x81 + rng() % 0x7E : rng() % 256);
        texts.push_back(t);
    }
    // Twice: with the pieces not yet known, and known.
    for (int round = 0; round < 2; ++round)
        for (const std::string& t : texts) ASSERT_EQ(GbkCodec::IsValid(t), GbkCodec::ToUtf8(t).valid) << round;
}

// ---- a window over a file ----

class Window : public ::testing::Test {
public:
    // 831545 bytes, an odd number, so the end of the file falls on no even boundary.
    static constexpr std::size_t kSize = 800 * 1024 + 12345;
    static_assert(kSize > 3 * CReadWindow::kLargest, "several windows of the largest size");

protected:
    void SetUp() override {
        bytes.resize(kSize);
        // Random contents make bytes taken from a wrong offset differ from the expected ones,
        // which a constant or short repeating pattern could hide.
        std::mt19937 rng(3);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
        WriteFile(dir / "f", bytes);
        Attach(kSize);
    }
    // Opens the file anew and hands it to the window. The size is passed on as given and may be
    // less than the file's; Fetch checks against it, not against the real length.
    void Attach(std::int64_t size) {
        told = static_cast<std::size_t>(size);
        CFile f;
        ASSERT_FALSE(CFile::Open(dir / "f", CFile::Mode::ReadOnly, f));
        window.Attach(std::move(f), size);
    }
    // Fetches and checks what came against the file.
    bool Fetch(std::int64_t at, std::size_t want, std::size_t* got = nullptr) {
        // Starts at a value other than 0, so that a failing fetch which leaves `avail` untouched
        // is caught below.
        std::size_t avail = 12345;
        const std::uint8_t* p = window.Fetch(at, want, avail);
        if (got) *got = avail;
        if (!p) {
            EXPECT_EQ(avail, 0u);
            return false;
        }
        // Converted only after the null check, since a refused offset may be negative.
        const auto u = static_cast<std::size_t>(at);
        // At least what was asked or all that is left, and never past the told end. With 1000
        // told, 100 bytes at 990 must give exactly 10.
        EXPECT_GE(avail, std::min(want, told - u)) << at;
        EXPECT_LE(u + avail, told) << at;
        EXPECT_EQ(std::memcmp(p, bytes.data() + u, avail), 0) << at;
        return true;
    }
    TempDir dir;
    Bytes bytes;
    std::size_t told = 0;  // the size the window was told
    CReadWindow window;
};

struct Piece {
    std::int64_t at;
    std::size_t want;
};
struct WindowCase {
    const char* name;
    std::vector<Piece> pieces;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
// Window derives from plain Test, so the parameter comes in through WithParamInterface while its
// SetUp and Fetch are kept.
class WindowPieces : public ::testing::WithParamInterface<WindowCase>, public Window {};

TEST_P(WindowPieces, EveryPieceIsTheFilesBytes) {
    // All pieces go through one window without a new Attach, so each is served from the state its
    // predecessors left.
    for (const Piece& p : GetParam().pieces) EXPECT_TRUE(Fetch(p.at, p.want)) << p.at << " " << p.want;
}

// With a step below `want` neighbouring pieces overlap: 4099 and 5000 share 901 bytes. The last of
// them starts at 827998 and runs past the end. A larger step leaves gaps, 39900 bytes for 40000
// and 100.
std::vector<Piece> InOrder(std::size_t step, std::size_t want) {
    std::vector<Piece> out;
    for (std::size_t at = 0; at < Window::kSize; at += step) out.push_back({static_cast<std::int64_t>(at), want});
    return out;
}

// In the straddling case three of the ten bytes lie before kSmallest and seven from there on.
// backAndForth ends with a piece of no bytes, which must still give a pointer.
INSTANTIATE_TEST_SUITE_P(
    Pieces, WindowPieces,
    ::testing::Values(
        WindowCase{"inOrderOverEveryWindowEnd", InOrder(4099, 5000)},
        WindowCase{"inOrderWithGaps", InOrder(40000, 100)},
        WindowCase{"straddlingTheFirstWindowsEnd",
                   {{0, 10}, {CReadWindow::kSmallest - 3, 10}, {CReadWindow::kSmallest, 1}}},
        WindowCase{"largerThanTheLargestWindow", {{0, 10}, {100, CReadWindow::kLargest + 5000}, {50, 60}}},
        WindowCase{"runningPastTheEnd", {{static_cast<std::int64_t>(Window::kSize) - 1, 100},
                                         {static_cast<std::int64_t>(Window::kSize) - 300, CReadWindow::kLargest}}},
        WindowCase{"backAndForth", {{500000, 10}, {0, 10}, {700000, 20}, {3, 4}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, GrowsWhilePiecesFollowAndFallsBackOnAJump) {
    EXPECT_EQ(window.Span(), CReadWindow::kSmallest);
    std::int64_t at = 0;
    std::size_t largest = 0;
    // Each piece begins where the last one ended. 200 pieces of 3000 end at byte 600000, inside
    // the file, so its end does not disturb the growth.
    for (int k = 0; k < 200; ++k, at += 3000) {
        ASSERT_TRUE(Fetch(at, 3000));
        largest = std::max(largest, window.Span());
    }
    EXPECT_EQ(largest, CReadWindow::kLargest);
    ASSERT_TRUE(Fetch(10, 3000));
    EXPECT_EQ(window.Span(), CReadWindow::kSmallest) << "a jump back";
}

TEST_F(Window, OutsideTheFileNothing) {
    // One before the start, the first offset after the end, and 2 to the power 40, which would
    // become the valid offset 0 if cut to 32 bits.
    for (std::int64_t at : {std::int64_t{-1}, static_cast<std::int64_t>(kSize), std::int64_t{1} << 40})
        EXPECT_FALSE(Fetch(at, 1)) << at;
    // The refusals above must not spoil the window for a good offset.
    EXPECT_TRUE(Fetch(0, 1));
}

TEST_F(Window, AFailedReadFailsOnlyThePiecesItDidNotGet) {
    const std::size_t shorter = kSize / 2;
    // Shortened after SetUp attached the window, which therefore still goes by the old size and
    // tries to read what is gone.
    std::filesystem::resize_file(dir / "f", shorter);
    const auto end = static_cast<std::int64_t>(shorter);
    // The window's read reaches past the new end and fails there: the piece
    // it got whole before that is given.
    std::size_t got = 0;
    ASSERT_TRUE(Fetch(end - 1000, 1000, &got));
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(window.Error(), EIO);
    // A piece the read did not get fails, with the reason, and is not tried
    // again unasked.
    EXPECT_FALSE(Fetch(end - 10, 20));
    // Ten of the twenty bytes are still in the file, yet the piece fails as a whole.
    EXPECT_EQ(window.Error(), EIO);
    EXPECT_FALSE(Fetch(end + 10, 20)) << "where a read failed before, read alone, and failing again";
    EXPECT_FALSE(Fetch(end + 50000, 20)) << "the first read of a piece fails with nothing";
    // Before the end the file reads on, in windows.
    ASSERT_TRUE(Fetch(5, 20, &got));
    EXPECT_GE(got, CReadWindow::kSmallest);
}

TEST_F(Window, AFileThatIsNotOpenFailsEveryRead) {
    // Attached directly, not through the helper, which would open the file. `told` keeps the same
    // size.
    window.Attach(CFile(), kSize);
    EXPECT_FALSE(window);
    EXPECT_FALSE(Fetch(0, 1));
    EXPECT_FALSE(Fetch(100, 0));
    // The bad descriptor is the reason given, even though the last piece asked for no bytes at
    // all.
    EXPECT_EQ(window.Error(), EBADF);
}

TEST_F(Window, ToldSizeIsTheEnd) {
    // The file itself goes on far beyond 1000 bytes, so only the told size can stop the reads
    // below.
    Attach(1000);
    std::size_t got = 0;
    ASSERT_TRUE(Fetch(990, 100, &got));
    EXPECT_EQ(got, 10u) << "nothing after the size told is read";
    EXPECT_FALSE(Fetch(1000, 1));
}

TEST_F(Window, AMovedWindowReadsOnAndTheOldOneNothing) {
    // Fills the window first, so that the move has fetched bytes to carry over as well as the open
    // file.
    ASSERT_TRUE(Fetch(0, 100));
    CReadWindow moved = std::move(window);
    std::size_t avail = 0;
    const std::uint8_t* p = moved.Fetch(50, 10, avail);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, bytes.data() + 50, 10), 0);
    // The old window is used after the move on purpose: it must be left in a state where a fetch
    // gives null.
    EXPECT_EQ(window.Fetch(0, 1, avail), nullptr);
}

}  // namespace
}  // namespace virko::test
