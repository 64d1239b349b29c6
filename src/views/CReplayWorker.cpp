#include "CReplayWorker.h"

#include <algorithm>
#include <system_error>

#include "CReplaySink.h"
#include "document/CClock.h"

namespace virko {

namespace {

// Waits until `deadline` (microseconds on the clock); false when a stop came
// first. The deadlines are counted from the replay's start, so what one sleep
// oversleeps the next one makes up. Every mark is a sleep, even one whose
// time has already come.
bool WaitUntil(std::uint64_t deadline, CClock& clock, const std::atomic<bool>& stop) {
    const std::uint64_t now = clock.NowUs();
    std::uint64_t left = deadline > now ? deadline - now : 0;
    constexpr std::uint64_t kSliceUs = std::uint64_t{CReplayWorker::kWaitSliceMs} * 1000;
    do {
        if (stop.load()) return false;
        const std::uint64_t slice = std::min(left, kSliceUs);
        clock.SleepUs(slice);
        left -= slice;
    } while (left > 0);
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

void CReplayWorker::Start(std::unique_ptr<CurrentWord> word, std::atomic<bool>& running, int speed) {
    Join();  // a previous replay has cleared its flag and is at its end
    m_bStop.store(false);
    try {
        m_thread = std::thread([this, w = std::move(word), &running, speed]() mutable {
            ReplayWord(*w, m_clock, m_sink, m_bStop, speed);
            w.reset();
            running.store(false);
            m_sink.Ended();
        });
    } catch (const std::system_error&) {
        running.store(false);  // no thread: the next paint may try again
    }
}

bool CReplayWorker::ReplayWord(const CurrentWord& word, CClock& clock, CReplaySink& sink,
                               const std::atomic<bool>& stop, int speed) {
    if (word.pointCount == 0) return true;
    speed = std::max(speed, 1);
    const std::uint64_t start = clock.NowUs();
    std::uint64_t recordedMs = 0;  // the recorded delays so far
    auto wait = [&](std::uint32_t ms) {
        recordedMs += ms;
        return WaitUntil(start + recordedMs * 1000 / static_cast<std::uint64_t>(speed), clock, stop);
    };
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
                    if (!wait(word.markDelayMs[i])) return false;
                    ++i;
                }
                sink.MoveTo(pt.x, pt.y);
            } else {
                sink.LineTo(pt.x, pt.y);
                if (markHere()) {
                    if (!wait(word.markDelayMs[i])) return false;
                    ++i;
                }
            }
        }
    }
    return true;
}

}  // namespace virko
