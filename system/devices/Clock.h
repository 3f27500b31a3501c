// Time as the stand-in's devices spend it: the image drive's speed model and
// the sound outputs that keep time without a sound card (null, WAV in real
// time, capture). The system clock is real time. The virtual clock stands
// still until a test advances it, so a test slows a drive or plays audio
// without sleeping, and devices that share one virtual clock agree on what
// time it is: a drive slower than real time starves the audio device on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>

namespace devices {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
    // Returns true once the clock has reached the deadline, false when stop
    // is requested first (an aborted request).
    virtual bool SleepUntil(std::chrono::nanoseconds deadline, std::stop_token stop) = 0;
    bool SleepFor(std::chrono::nanoseconds duration, std::stop_token stop) {
        return SleepUntil(Now() + duration, std::move(stop));
    }
};

// Real time (the steady clock).
class SystemClock final : public Clock {
public:
    // The one instance; never destroyed.
    static SystemClock& Instance();

    std::chrono::nanoseconds Now() const override;
    bool SleepUntil(std::chrono::nanoseconds deadline, std::stop_token stop) override;
};

// Starts at zero and moves only when advanced; sleepers wake as it passes
// their deadlines. Thread-safe.
class VirtualClock final : public Clock {
public:
    using ListenerId = std::uint64_t;

    std::chrono::nanoseconds Now() const override;
    bool SleepUntil(std::chrono::nanoseconds deadline, std::stop_token stop) override;

    void Advance(std::chrono::nanoseconds step);
    // Moves the clock to the time, or leaves it where it is if that is later.
    void AdvanceTo(std::chrono::nanoseconds time);

    // The test's view of sleepers: the earliest deadline of the SleepUntil
    // calls asleep now, once there is one (waiting for it), or nothing when
    // the bound passes first. A bound keeps a broken device from hanging a
    // test; it is not a timing.
    std::optional<std::chrono::nanoseconds> AwaitSleeper(std::chrono::milliseconds bound) const;
    // Sleepers that have begun so far (asleep or woken since).
    std::uint64_t SleepsBegun() const;
    // Waits until more than `seen` sleeps have begun; false when the bound passes.
    bool AwaitSleepsBegun(std::uint64_t seen, std::chrono::milliseconds bound) const;

    // Calls the listener after every advance, outside the clock's lock (a
    // device that polls the time looks again). RemoveListener waits for a
    // call in progress, so the listener may go once it returns.
    ListenerId AddListener(std::function<void()> listener);
    void RemoveListener(ListenerId id);

private:
    void NotifyListeners();

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::chrono::nanoseconds now_{0};
    std::multiset<std::chrono::nanoseconds> asleep_;  // deadlines of the sleepers
    std::uint64_t sleepsBegun_ = 0;

    std::mutex listenersMutex_;  // held while listeners are called
    std::map<ListenerId, std::function<void()>> listeners_;
    ListenerId nextListener_ = 1;
};

}  // namespace devices
