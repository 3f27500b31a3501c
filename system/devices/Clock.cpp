/*
 * Supplies real time and a time that moves only when told to, behind the same sleeping calls. In
 * the virtual clock a sleeper records its deadline, then waits on the condition variable that each
 * advance signals. Time and sleepers share one mutex; listeners have another and run once the
 * first is released.
 */
#include "system/devices/Clock.h"

namespace devices {

SystemClock& SystemClock::Instance() {
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

std::chrono::nanoseconds SystemClock::Now() const { return std::chrono::steady_clock::now().time_since_epoch(); }

bool SystemClock::SleepUntil(std::chrono::nanoseconds deadline, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    const std::chrono::steady_clock::time_point until(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
    // Nothing notifies this condition variable and the predicate stays false, so only the deadline
    // or a stop request ends the wait.
    woken.wait_until(lock, stop, until, [] { return false; });
    return !stop.stop_requested();
}

std::chrono::nanoseconds VirtualClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool VirtualClock::SleepUntil(std::chrono::nanoseconds deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const auto asleep = asleep_.insert(deadline);
    ++sleepsBegun_;
    changed_.notify_all();
    const bool reached = changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    // Erased by iterator, not by value: of two sleepers due at 10 ms, the first to leave must not
    // take out the other's entry.
    asleep_.erase(asleep);
    changed_.notify_all();
    return reached;
}

void VirtualClock::Advance(std::chrono::nanoseconds step) {
    {
        std::lock_guard lock(mutex_);
        now_ += step;
    }
    changed_.notify_all();
    NotifyListeners();
}

void VirtualClock::AdvanceTo(std::chrono::nanoseconds time) {
    {
        std::lock_guard lock(mutex_);
        if (time > now_) now_ = time;
    }
    changed_.notify_all();
    NotifyListeners();
}

std::optional<std::chrono::nanoseconds> VirtualClock::AwaitSleeper(std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, bound, [this] { return !asleep_.empty(); })) return std::nullopt;
    return *asleep_.begin();
}

std::uint64_t VirtualClock::SleepsBegun() const {
    std::lock_guard lock(mutex_);
    return sleepsBegun_;
}

bool VirtualClock::AwaitSleepsBegun(std::uint64_t seen, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    // The count also catches a sleep that is already over: with seen at 3, a fourth sleep
    // satisfies this even if it has ended.
    return changed_.wait_for(lock, bound, [&] { return sleepsBegun_ > seen; });
}

VirtualClock::ListenerId VirtualClock::AddListener(std::function<void()> listener) {
    std::lock_guard lock(listenersMutex_);
    const ListenerId id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void VirtualClock::RemoveListener(ListenerId id) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

void VirtualClock::NotifyListeners() {
    // Listeners run on the advancing thread with this non-recursive mutex held, so one may call
    // Now() but must not add or remove listeners or advance the clock.
    std::lock_guard lock(listenersMutex_);
    for (const auto& [id, listener] : listeners_) listener();
}

}  // namespace devices
