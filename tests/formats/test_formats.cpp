// The index and data layouts, byte for byte.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CollectionBuilder.h"
#include "formats/ByteReader.h"
#include "formats/DatFile.h"
#include "formats/IdxFile.h"
#include "formats/WordRecord.h"

namespace virko::test {
namespace {

// Strokes of five, one and four points give ten points of four coordinate bytes each. The unequal
// lengths let a stroke count read from the wrong place show up, and the coordinates run 1 to 20 so
// each value identifies its position.
WordRecord ThreeStrokes() {
    return MakeWord("\xCE\xD2", {{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}, {{11, 12}}, {{13, 14}, {15, 16}, {17, 18}, {19, 20}}});
}

TEST(WordRecordLayout, PadRecordOfThreeStrokes) {
    const WordRecord w = ThreeStrokes();
    const Bytes b = w.Encode();
    // Seven fixed bytes (content length plus three 16-bit counts), two content bytes, ten marks of
    // six bytes, a 16-bit count for each of three strokes, and forty coordinate bytes: 115 in all.
    ASSERT_EQ(b.size(), 7u + 2 + 60 + 3 * 2 + 40);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 0xCE);
    EXPECT_EQ(b[2], 0xD2);
    // The counts follow the content in the order points, strokes, marks. Points and marks are both
    // ten here, so this check alone cannot tell those two apart.
    EXPECT_EQ(Bytes(b.begin() + 3, b.begin() + 9), Cat({LE16(10), LE16(3), LE16(10)}));
    // Marks are stored as two arrays, not as pairs: all ten point indices fill bytes 9 to 28, and
    // the 32-bit delays begin at byte 29.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Bytes(b.begin() + 9 + 2 * k, b.begin() + 11 + 2 * k), LE16(k));
    EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 33), LE32(0)) << "first delay";
    EXPECT_EQ(Bytes(b.begin() + 33, b.begin() + 37), LE32(10));
    // Strokes begin after the header, content and marks, at byte 69.
    const std::size_t strokes = 7 + 2 + 60;
    EXPECT_EQ(Bytes(b.begin() + strokes, b.begin() + strokes + 6), Cat({LE16(5), LE16(1), LE16(2)}));
    // The first stroke takes 2 + 5 * 4 = 22 bytes, so the second one's count sits directly behind
    // it.
    EXPECT_EQ(Bytes(b.begin() + strokes + 22, b.begin() + strokes + 28), Cat({LE16(1), LE16(11), LE16(12)}));
}

TEST(WordRecordLayout, EmptyContentNoMarksAndAnEmptyStroke) {
    WordRecord w;
    w.strokes = {{}, {{0x1234, 0x5678}}};
    w.pointCount = 1;
    const Bytes b = w.Encode();
    // An empty stroke still writes its zero count and is included in the stroke count of 2.
    // Without it a reader would shift every later stroke.
    EXPECT_EQ(b, Cat({{0}, LE16(1), LE16(2), LE16(0), LE16(0), LE16(1), LE16(0x1234), LE16(0x5678)}));

    auto cw = std::make_unique<CurrentWord>();
    ASSERT_EQ(DatFile::DecodeRecord(b.data(), b.size(), 0, *cw), DatFile::Decode::Ok);
    EXPECT_EQ(cw->strokeCount, 2);
    EXPECT_EQ(cw->strokes[0].pointCount, 0);
    EXPECT_EQ(cw->strokes[1].points[0].x, 0x1234);
    EXPECT_EQ(cw->strokes[1].points[0].y, 0x5678);
}

TEST(WordRecordLayout, AMarkWithoutADelayIsStoredWithDelayZero) {
    WordRecord w;
    w.markPointIndex = {0, 1};
    // One delay for two marks: the index array sets the mark count, and the missing delay is
    // padded with zero so both stored arrays keep equal length.
    w.markDelayMs = {0x01020304};
    w.strokes = {{{5, 6}, {7, 8}}};
    w.pointCount = 2;
    EXPECT_EQ(w.Encode(), Cat({{0}, LE16(2), LE16(1), LE16(2), LE16(0), LE16(1), LE32(0x01020304), LE32(0), LE16(2),
                               LE16(5), LE16(6), LE16(7), LE16(8)}));
}

TEST(WordRecordLayout, EncodingIntoABufferReplacesWhatItHeld) {
    Bytes buf = ThreeStrokes().Encode();
    // The sequence shrinks the buffer and then grows it again, so stale tail bytes or a size left
    // from the previous record would fail the comparison.
    for (const WordRecord& w : {MakeWord("\xB0\xA1", {{{1, 2}}}), WordRecord{}, ThreeStrokes()}) {
        w.EncodeInto(buf);
        EXPECT_EQ(buf, w.Encode());
    }
}

TEST(DatFileDecode, RoundTripAtAnOffset) {
    const Bytes rec = ThreeStrokes().Encode();
    // Filler on both sides shows that decoding starts at the given offset and takes the record's
    // end from its own counts, not from the buffer's end.
    const Bytes dat = Cat({Bytes(17, 0xEE), rec, Bytes(5, 0xEE)});
    auto cw = std::make_unique<CurrentWord>();
    ASSERT_EQ(DatFile::DecodeRecord(dat.data(), dat.size(), 17, *cw), DatFile::Decode::Ok);
    EXPECT_EQ(WordRecord::FromCurrentWord(*cw).Encode(), rec);
}

TEST(DatFileDecode, EveryCutOfARecordIsRefusedAndLeavesTheWordEmpty) {
    const Bytes rec = ThreeStrokes().Encode();
    auto cw = std::make_unique<CurrentWord>();
    const auto empty = std::make_unique<CurrentWord>();
    // Starts at 1 because offset 0 in a zero-length buffer is reported as OffsetOutside, not
    // Truncated.
    for (std::size_t len = 1; len < rec.size(); ++len) {
        // Exactly `len` bytes, heap-allocated so that a sanitizer sees any overread.
        auto buf = std::make_unique<std::uint8_t[]>(len);
        std::copy(rec.begin(), rec.begin() + static_cast<long>(len), buf.get());
        EXPECT_EQ(DatFile::DecodeRecord(buf.get(), len, 0, *cw), DatFile::Decode::Truncated) << len;
        // Comparing the whole object catches any field or point filled in before the cut was
        // noticed. A failed decode must not leave half a word behind.
        EXPECT_EQ(std::memcmp(cw.get(), empty.get(), sizeof(CurrentWord)), 0) << len;
    }
}

// Each limit is tested in pairs, the largest accepted size and one more. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits or underscores.
struct CapacityCase {
    const char* name;
    WordRecord record;
    DatFile::Decode expected;
};

class DatFileCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(DatFileCapacity, Limits) {
    const Bytes b = GetParam().record.Encode();
    auto cw = std::make_unique<CurrentWord>();
    EXPECT_EQ(DatFile::DecodeRecord(b.data(), b.size(), 0, *cw), GetParam().expected);
}

WordRecord WithContent(int n) {
    WordRecord w;
    w.content.assign(static_cast<std::size_t>(n), 'a');
    return w;
}
// Uses one point per stroke, so the stroke count is the only limit being approached; pointCount
// keeps its default.
WordRecord WithStrokes(int n) {
    WordRecord w;
    w.strokes.assign(static_cast<std::size_t>(n), {{1, 1}});
    return w;
}
WordRecord WithStrokePoints(int n) {
    WordRecord w;
    w.strokes.push_back(std::vector<Point16>(static_cast<std::size_t>(n), {2, 2}));
    return w;
}
// Both arrays get n entries, so no delay depends on padding.
WordRecord WithMarks(int n) {
    WordRecord w;
    w.markPointIndex.assign(static_cast<std::size_t>(n), 0);
    w.markDelayMs.assign(static_cast<std::size_t>(n), 1);
    return w;
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, DatFileCapacity,
    ::testing::Values(CapacityCase{"content21", WithContent(21), DatFile::Decode::Ok},
                      CapacityCase{"content22", WithContent(22), DatFile::Decode::OverCapacity},
                      CapacityCase{"strokes200", WithStrokes(200), DatFile::Decode::Ok},
                      CapacityCase{"strokes201", WithStrokes(201), DatFile::Decode::OverCapacity},
                      CapacityCase{"points200", WithStrokePoints(200), DatFile::Decode::Ok},
                      CapacityCase{"points201", WithStrokePoints(201), DatFile::Decode::OverCapacity},
                      CapacityCase{"marks5000", WithMarks(5000), DatFile::Decode::Ok},
                      CapacityCase{"marks5001", WithMarks(5001), DatFile::Decode::OverCapacity}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatFileDecode, OffsetsOutsideTheBuffer) {
    const Bytes rec = ThreeStrokes().Encode();
    auto cw = std::make_unique<CurrentWord>();
    // An offset equal to the size is already outside, since no byte is left to read. The value
    // 2^40 would become 0 if cut to 32 bits and then wrongly pass.
    for (std::int64_t off : {std::int64_t{-1}, static_cast<std::int64_t>(rec.size()), std::int64_t{1} << 40})
        EXPECT_EQ(DatFile::DecodeRecord(rec.data(), rec.size(), off, *cw), DatFile::Decode::OffsetOutside) << off;
    EXPECT_EQ(DatFile::DecodeRecord(nullptr, 0, 0, *cw), DatFile::Decode::OffsetOutside);
}

TEST(IdxFileLayout, SerializeAndReadBack) {
    // The state 0x06 is paired with number 8888, for which StateForOswNumber gives 0x02, so this
    // also shows that serializing writes the state as given.
    const std::vector<IdxStruct> entries = {{0x06, 8888, 0, 0}, {0x01, -3, 1, 0x01020304}};
    const Bytes b = IdxFile::Serialize(entries);
    // A 32-bit entry count comes first, then packed entries of 1 + 3 * 4 = 13 bytes. The number -3
    // is stored in two's complement.
    EXPECT_EQ(b, Cat({LE32(2), {0x06}, LE32(8888), LE32(0), LE32(0), {0x01}, LE32(0xFFFFFFFD), LE32(1),
                      LE32(0x01020304)}));
    IdxStruct e;
    ASSERT_TRUE(IdxFile::ReadEntry(b.data(), b.size(), 1, e));
    EXPECT_EQ(e.state, 1);
    EXPECT_EQ(e.oswNumber, -3);
    EXPECT_EQ(e.datOffset, 0x01020304);
    EXPECT_FALSE(IdxFile::ReadEntry(b.data(), b.size(), 2, e));
    // Entry 1 occupies bytes 17 to 29, so a 29-byte buffer lacks its last byte even though the
    // stored count still says 2.
    EXPECT_FALSE(IdxFile::ReadEntry(b.data(), b.size() - 1, 1, e)) << "an entry cut short";
    EXPECT_FALSE(IdxFile::ReadEntry(b.data(), b.size(), -1, e));

    std::uint8_t raw[13];
    // StoreEntry must produce the same 13 bytes as Serialize, so a single entry can be written in
    // place at 4 + 13 * index.
    IdxFile::StoreEntry(raw, entries[1]);
    EXPECT_EQ(Bytes(raw, raw + 13), Bytes(b.begin() + 17, b.end()));
}

TEST(IdxFileLayout, EmptyIndexIsFourBytes) {
    EXPECT_EQ(IdxFile::Serialize({}), LE32(0));
    // Starts at -1 so that the later check proves Validate wrote the count.
    std::int32_t n = -1;
    const Bytes b = LE32(0);
    EXPECT_EQ(IdxFile::Validate(b.data(), b.size(), &n), IdxFile::Check::Ok);
    EXPECT_EQ(n, 0);
}

struct ValidateCase {
    const char* name;
    Bytes bytes;
    IdxFile::Check expected;
};
class IdxFileValidate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(IdxFileValidate, Header) {
    const Bytes& b = GetParam().bytes;
    EXPECT_EQ(IdxFile::Validate(b.data(), b.size()), GetParam().expected);
}

// One entry needs 4 + 13 = 17 bytes: 16 fail, 17 pass, and 24 pass because surplus bytes are
// tolerated. In the huge case count * 13 does not fit in 32 bits, so the size comparison needs
// wider arithmetic or a division.
INSTANTIATE_TEST_SUITE_P(
    Headers, IdxFileValidate,
    ::testing::Values(ValidateCase{"empty", {}, IdxFile::Check::TooShort},
                      ValidateCase{"threeBytes", {1, 0, 0}, IdxFile::Check::TooShort},
                      ValidateCase{"negative", LE32(0xFFFFFFFF), IdxFile::Check::NegativeCount},
                      ValidateCase{"oneMissing", Cat({LE32(1), Bytes(12, 0)}), IdxFile::Check::CountBeyondFile},
                      ValidateCase{"huge", Cat({LE32(0x7FFFFFFF), Bytes(13, 0)}), IdxFile::Check::CountBeyondFile},
                      ValidateCase{"exact", Cat({LE32(1), Bytes(13, 0)}), IdxFile::Check::Ok},
                      ValidateCase{"trailingBytes", Cat({LE32(1), Bytes(20, 0)}), IdxFile::Check::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdxFileState, OswRangeCodesAtTheirBoundaries) {
    // Numbers are listed as the last of one range and the first of the next, for example 10564 and
    // 10565. Anything below 8888, negatives included, or above 17150 gives 0.
    const std::pair<std::int32_t, std::uint8_t> cases[] = {
        {-1, 0x00},     {0, 0x00},      {8887, 0x00},   {8888, 0x02},   {10564, 0x02}, {10565, 0x04},
        {13572, 0x04},  {13573, 0x06},  {13694, 0x06},  {13695, 0x08},  {13746, 0x08}, {13747, 0x0A},
        {13756, 0x0A},  {13757, 0x0C},  {15766, 0x0C},  {15767, 0x0E},  {17150, 0x0E}, {17151, 0x00},
    };
    for (auto [osw, state] : cases) EXPECT_EQ(IdxFile::StateForOswNumber(osw), state) << osw;
}

TEST(ByteReaderBounds, AFailedReadStaysFailedAndMovesNothing) {
    const std::uint8_t b[3] = {1, 2, 3};
    ByteReader r(b, 3);
    std::uint16_t v = 0;
    std::uint32_t w = 0;
    EXPECT_TRUE(r.u16(v));
    EXPECT_EQ(v, 0x0201);
    // Four bytes are wanted but only one remains, so the position stays at 2 instead of moving to
    // the end.
    EXPECT_FALSE(r.u32(w));
    EXPECT_EQ(r.pos(), 2u);
    std::uint8_t c = 0;
    // The third byte would satisfy this read. It is refused because the earlier failure sticks,
    // which lets a caller chain reads and test the result once.
    EXPECT_FALSE(r.u8(c)) << "a reader that failed once does not go on";
}

}  // namespace
}  // namespace virko::test
