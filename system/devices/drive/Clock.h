// Time as the drive's speed model spends it. Tests substitute a clock that
// only adds up what it is asked to spend, so no test sleeps.
#pragma once

#include <chrono>
#include <thread>

namespace drive {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void SleepFor(std::chrono::microseconds duration) = 0;
};

class SystemClock final : public Clock {
public:
    void SleepFor(std::chrono::microseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace drive
