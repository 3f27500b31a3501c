// Time as the drive's speed model spends it. Tests substitute a clock that
// only adds up what it is asked to spend, so no test sleeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace drive {

class Clock {
public:
    virtual ~Clock() = default;
    // Spends duration, or returns early once stop is requested (an aborted
    // request).
    virtual void SleepFor(std::chrono::microseconds duration, std::stop_token stop) = 0;
};

class SystemClock final : public Clock {
public:
    void SleepFor(std::chrono::microseconds duration, std::stop_token stop) override {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, stop, duration, [] { return false; });
    }
};

}  // namespace drive
