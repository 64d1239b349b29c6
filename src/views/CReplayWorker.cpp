#include "CReplayWorker.h"

#include <algorithm>
#include <system_error>

#include "CReplaySink.h"
#include "document/CClock.h"

namespace virko {

namespace {

// One recorded pause; false when a stop came first.
bool Wait(std::uint32_t ms, CClock& clock, const std::atomic<bool>& stop) {
    do {
        if (stop.load()) return false;
        const std::uint32_t slice = std::min(ms, CReplayWorker::kWaitSliceMs);
        clock.SleepMs(slice);
        ms -= slice;
    } while (ms > 0);
    return !stop.load();
}

}  // namespace

CReplayWorker::CReplayWorker(CClock& clock, CReplaySink& sink) : m_clock(clock), m_sink(sink) {}

CReplayWorker::~CReplayWorker() {
    RequestStop();
    Join();
}

void CReplayWorker::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void CReplayWorker::Start(std::unique_ptr<CurrentWord> word, std::atomic<bool>& running) {
    Join();  // a previous replay has cleared its flag and is at its end
    m_bStop.store(false);
    try {
        m_thread = std::thread([this, w = std::move(word), &running]() mutable {
            ReplayWord(*w, m_clock, m_sink, m_bStop);
            w.reset();
            running.store(false);
        });
    } catch (const std::system_error&) {
        running.store(false);  // no thread: the next paint may try again
    }
}

bool CReplayWorker::ReplayWord(const CurrentWord& word, CClock& clock, CReplaySink& sink,
                               const std::atomic<bool>& stop) {
    if (word.pointCount == 0) return true;
    const int marks = std::min<int>(word.markCount, kMaxMarks);
    const int strokes = std::min<int>(word.strokeCount, kMaxStrokes);
    int i = 0;  // the next timing mark
    int j = 0;  // word-wide index of the point at hand
    auto markHere = [&] { return i < marks && j == word.markPointIndex[i]; };
    for (int s = 0; s < strokes; ++s) {
        const Stroke& stroke = word.strokes[s];
        const int n = std::min<int>(stroke.pointCount, kMaxStrokePoints);
        for (int q = 0; q < n; ++q, ++j) {
            if (stop.load()) return false;
            const Point16 pt = stroke.points[q];
            if (q == 0) {
                // The pause between strokes comes before the pen moves.
                if (markHere()) {
                    if (!Wait(word.markDelayMs[i], clock, stop)) return false;
                    ++i;
                }
                sink.MoveTo(pt.x, pt.y);
            } else {
                sink.LineTo(pt.x, pt.y);
                if (markHere()) {
                    if (!Wait(word.markDelayMs[i], clock, stop)) return false;
                    ++i;
                }
            }
        }
    }
    return true;
}

}  // namespace virko
