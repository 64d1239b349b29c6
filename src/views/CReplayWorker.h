#pragma once
// The replay of a word on a thread of its own: points in writing order, with
// the recorded pauses taken on an injectable clock. No Qt here: whoever owns
// the worker decides what a step does.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "formats/CurrentWord.h"

namespace virko {

class CClock;
class CReplaySink;

class CReplayWorker {
public:
    // Waits longer than this are taken in parts, so that a stop is seen soon.
    static constexpr std::uint32_t kWaitSliceMs = 100;

    CReplayWorker(CClock& clock, CReplaySink& sink);
    // Stops a running replay between two waits and joins it.
    ~CReplayWorker();
    CReplayWorker(const CReplayWorker&) = delete;
    CReplayWorker& operator=(const CReplayWorker&) = delete;

    // Replays `word` on a new thread; the worker owns it from here on. The
    // caller has set `running`, and no replay of this worker is running; the
    // thread clears `running` as its last step but one, also when it was
    // stopped, and then tells the sink Ended.
    // The recorded pauses are divided by `speed` (1, 2, 4, 8: 1 is the
    // recorded pace).
    void Start(std::unique_ptr<CurrentWord> word, std::atomic<bool>& running, int speed = 1);
    // Asks a running replay to end before its next step or wait.
    void RequestStop() { m_bStop.store(true); }
    // Waits until the thread of the last replay has ended.
    void Join();

    // The replay itself, on the calling thread. False when it was stopped.
    // Each pause ends at its deadline from the replay's start: the sum of the
    // recorded delays up to it, divided by `speed`.
    static bool ReplayWord(const CurrentWord& word, CClock& clock, CReplaySink& sink,
                           const std::atomic<bool>& stop, int speed = 1);

private:
    CClock& m_clock;
    CReplaySink& m_sink;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

}  // namespace virko
