#pragma once
// Time as the program sees it: the pad's tick counter and the replay's waits.
// Injected so that tests never sleep.

#include <chrono>
#include <cstdint>
#include <thread>

namespace virko {

class CClock {
public:
    virtual ~CClock() = default;
    // Milliseconds since an arbitrary start, wrapping like a 32-bit tick counter.
    virtual std::uint32_t TickMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
    // Microseconds since an arbitrary start, for the replay's deadlines. A
    // clock that only has the tick counter gives its milliseconds.
    virtual std::uint64_t NowUs() { return std::uint64_t{TickMs()} * 1000; }
    // Sleeps `us` microseconds; a clock that only has whole milliseconds
    // sleeps those (a shorter wait is a sleep of 0).
    virtual void SleepUs(std::uint64_t us) { SleepMs(static_cast<std::uint32_t>(us / 1000)); }
};

class CSteadyClock : public CClock {
public:
    std::uint32_t TickMs() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::uint64_t NowUs() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepUs(std::uint64_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
};

}  // namespace virko
