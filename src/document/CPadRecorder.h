#pragma once
// The capture of a sample written on the pad, without the pad's widget: a
// press starts a stroke, each move while the pen is down adds a point, and
// every point is timed by the tick it came with. The sample is the
// document's m_newSample; the pad widget hands over its pointer's events.

#include <cstdint>

#include "formats/CurrentWord.h"

namespace virko {

enum class PadPoint {
    Taken,    // the point is in the sample
    Ignored,  // the pen was not down, or the sample is full and has said so
    Full,     // the sample holds all it can: the first point that does not fit
};

class CPadRecorder {
public:
    explicit CPadRecorder(CurrentWord& sample) : m_sample(sample) {}

    // An empty sample and the pen up.
    void Reset();
    // The pen goes down at `at`: the first point of a new stroke. The first
    // point of the sample has no delay; the first of a later stroke carries
    // the time the pen was up.
    PadPoint Press(Point16 at, std::uint32_t tick);
    // The pen moves to `at`; a point that left the pad (`onPad` false) ends the stroke.
    PadPoint Move(Point16 at, bool onPad, std::uint32_t tick);
    void Release() { m_bPenDown = false; }

    bool Started() const { return m_bStarted; }
    bool PenDown() const { return m_bPenDown; }

    // Running index of the next point, and the ticks of the previous and the current point.
    std::uint16_t m_wPadPointCounter = 0;
    std::uint32_t m_dwPadLastTick = 0, m_dwPadTick = 0;

private:
    // Whether one more point (and, for a new stroke, one more stroke) fits.
    PadPoint Room(bool newStroke);
    // The delay of a new point at `tick`, as its timing mark.
    void Mark(std::uint32_t tick, std::uint16_t point);

    CurrentWord& m_sample;
    bool m_bPenDown = false;
    bool m_bStarted = false;
    bool m_bFullTold = false;
};

}  // namespace virko
