// The pad's capture without a widget: strokes of timed points, the pen up
// between them, and a sample that holds all it can saying so once.

#include <gtest/gtest.h>

#include <memory>

#include "document/CPadRecorder.h"

namespace virko::test {
namespace {

class PadRecorder : public ::testing::Test {
protected:
    // Declared before the pad, which keeps writing into this object: members are built in order
    // and destroyed in reverse, so the sample outlives the recorder.
    std::unique_ptr<CurrentWord> sample = std::make_unique<CurrentWord>();
    CPadRecorder pad{*sample};
};

TEST_F(PadRecorder, EveryPointIsTimedSinceTheOneBeforeThePenUpTimeIncluded) {
    EXPECT_EQ(pad.Press({10, 20}, 1000), PadPoint::Taken);
    EXPECT_EQ(pad.Move({11, 21}, true, 1015), PadPoint::Taken);
    EXPECT_EQ(pad.Move({12, 22}, true, 1040), PadPoint::Taken);
    pad.Release();
    EXPECT_EQ(pad.Move({13, 23}, true, 1050), PadPoint::Ignored) << "the pen is up";
    EXPECT_EQ(pad.Press({50, 60}, 1300), PadPoint::Taken);

    const CurrentWord& w = *sample;
    EXPECT_EQ(w.strokeCount, 2);
    EXPECT_EQ(w.pointCount, 4);
    EXPECT_EQ(w.strokes[0].pointCount, 3);
    EXPECT_EQ(w.strokes[1].pointCount, 1);
    EXPECT_EQ(w.strokes[1].points[0].x, 50);
    ASSERT_EQ(w.markCount, 4);
    // Differences between the ticks of taken points: 1015-1000=15, 1040-1015=25, 1300-1040=260.
    // The ignored move at 1050 does not advance the clock, or the last would be 250.
    const std::uint32_t delays[] = {0, 15, 25, 260};
    for (int k = 0; k < 4; ++k) {
        // Marks count points through the whole sample, so the second stroke's first point is 3,
        // not 0 again.
        EXPECT_EQ(w.markPointIndex[k], k);
        EXPECT_EQ(w.markDelayMs[k], delays[k]) << "mark " << k;
    }
    EXPECT_EQ(pad.m_wPadPointCounter, 4);
    EXPECT_EQ(pad.m_dwPadLastTick, 1300u);
}

TEST_F(PadRecorder, LeavingThePadEndsTheStroke) {
    pad.Press({10, 10}, 0);
    EXPECT_EQ(pad.Move({500, 10}, false, 5), PadPoint::Ignored);
    EXPECT_FALSE(pad.PenDown());
    EXPECT_EQ(pad.Move({11, 10}, true, 9), PadPoint::Ignored) << "back over the pad, the pen stays up";
    EXPECT_EQ(sample->pointCount, 1);
}

TEST_F(PadRecorder, AFullStrokeSaysSoOnceAndANewStrokeStillFits) {
    pad.Press({0, 0}, 0);
    // Starts at 1 because the press already stored the stroke's first point. The repeated position
    // also shows that equal points are kept, not merged.
    for (int p = 1; p < kMaxStrokePoints; ++p) ASSERT_EQ(pad.Move({0, 1}, true, p), PadPoint::Taken);
    EXPECT_EQ(pad.Move({0, 2}, true, 300), PadPoint::Full);
    // Reporting Full also lifts the pen, which is why the next move is Ignored instead of
    // reporting Full a second time.
    EXPECT_FALSE(pad.PenDown());
    EXPECT_EQ(pad.Move({0, 3}, true, 301), PadPoint::Ignored);
    EXPECT_EQ(sample->strokes[0].pointCount, kMaxStrokePoints);
    EXPECT_EQ(pad.Press({5, 5}, 400), PadPoint::Taken) << "another stroke has room";
    EXPECT_EQ(sample->strokeCount, 2);
}

TEST_F(PadRecorder, TooManyStrokesAreToldOnceUntilTheSampleStartsAgain) {
    for (int s = 0; s < kMaxStrokes; ++s) {
        ASSERT_EQ(pad.Press({1, 1}, s), PadPoint::Taken);
        pad.Release();
    }
    EXPECT_EQ(pad.Press({1, 1}, 999), PadPoint::Full);
    EXPECT_EQ(pad.Press({1, 1}, 999), PadPoint::Ignored) << "said once";
    EXPECT_EQ(sample->strokeCount, kMaxStrokes);
    // Reset empties the sample and also forgets the last tick, so the press at 1000 gets delay 0
    // rather than the time since an earlier stroke.
    pad.Reset();
    EXPECT_FALSE(pad.Started());
    EXPECT_EQ(sample->strokeCount, 0);
    EXPECT_EQ(pad.Press({1, 1}, 1000), PadPoint::Taken);
    EXPECT_EQ(sample->markDelayMs[0], 0u) << "the first point of a sample has no delay";
}

}  // namespace
}  // namespace virko::test
