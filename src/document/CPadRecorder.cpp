/*
 * Builds a timed pen sample point by point: a press opens a stroke and a move extends the last
 * one. After the first point, each addition asks Room for space, writes a timing mark and then
 * stores the point. Marks, points and the running counter grow together, so Reset must come before
 * another sample is begun.
 */
#include "CPadRecorder.h"

namespace virko {

void CPadRecorder::Reset() {
    m_sample.Clear();
    m_wPadPointCounter = 0;
    m_bStarted = false;
    m_bPenDown = false;
    m_bFullTold = false;
}

PadPoint CPadRecorder::Room(bool newStroke) {
    const CurrentWord& w = m_sample;
    // A new stroke needs a free stroke place; a move needs space in the last stroke, so
    // strokeCount must be at least 1 then. Move ensures that by refusing points until a press has
    // started the sample.
    const bool fits = w.markCount < kMaxMarks &&
                      (newStroke ? w.strokeCount < kMaxStrokes
                                 : w.strokes[w.strokeCount - 1].pointCount < kMaxStrokePoints);
    if (fits) return PadPoint::Taken;
    m_bPenDown = false;  // told once; what follows is not taken
    if (m_bFullTold) return PadPoint::Ignored;
    m_bFullTold = true;
    return PadPoint::Full;
}

void CPadRecorder::Mark(std::uint32_t tick, std::uint16_t point) {
    m_dwPadTick = tick;
    const int k = m_sample.markCount++;
    // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    m_sample.markDelayMs[k] = m_dwPadTick - m_dwPadLastTick;
    m_sample.markPointIndex[k] = point;
    m_dwPadLastTick = m_dwPadTick;
}

PadPoint CPadRecorder::Press(Point16 at, std::uint32_t tick) {
    CurrentWord& w = m_sample;
    if (m_bStarted) {
        if (const PadPoint room = Room(true); room != PadPoint::Taken) return room;
    }
    m_bPenDown = true;
    if (!m_bStarted) {
        m_dwPadLastTick = tick;
        w.markCount = 1;
        w.pointCount = 1;
        w.strokeCount = 1;
        w.markPointIndex[0] = 0;
        w.markDelayMs[0] = 0;
        w.strokes[0].points[0] = at;
        w.strokes[0].pointCount = 1;
        m_wPadPointCounter = 1;
        m_bStarted = true;
        return PadPoint::Taken;
    }
    Mark(tick, m_wPadPointCounter);
    ++m_wPadPointCounter;
    ++w.strokeCount;
    ++w.pointCount;
    Stroke& s = w.strokes[w.strokeCount - 1];
    s.points[0] = at;
    s.pointCount = 1;
    return PadPoint::Taken;
}

PadPoint CPadRecorder::Move(Point16 at, bool onPad, std::uint32_t tick) {
    if (!m_bPenDown || !m_bStarted) return PadPoint::Ignored;
    if (!onPad) {
        m_bPenDown = false;
        return PadPoint::Ignored;
    }
    if (const PadPoint room = Room(false); room != PadPoint::Taken) return room;
    CurrentWord& w = m_sample;
    Mark(tick, m_wPadPointCounter);
    ++w.pointCount;
    ++m_wPadPointCounter;
    Stroke& s = w.strokes[w.strokeCount - 1];
    s.points[s.pointCount++] = at;
    return PadPoint::Taken;
}

}  // namespace virko
