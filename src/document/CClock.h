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
};

class CSteadyClock : public CClock {
public:
    std::uint32_t TickMs() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace virko
