// Wakes a sleeping thread early: rung by anyone, from any thread, without
// taking any lock but its own, so a ring can come from inside another
// component's lock without ordering trouble.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace audio {

class Doorbell {
public:
    // Notifies after releasing the lock, so the woken thread does not wake
    // only to wait for it. The bell's owner rings it last itself before it
    // goes, and every other ringer is done by then.
    void Ring() {
        {
            std::lock_guard lock(mutex_);
            rung_ = true;
        }
        bell_.notify_all();
    }

    // Returns when rung (since the last wait) or when the timeout passes.
    void WaitFor(std::chrono::nanoseconds timeout) {
        std::unique_lock lock(mutex_);
        bell_.wait_for(lock, timeout, [this] { return rung_; });
        rung_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable bell_;
    bool rung_ = false;
};

}  // namespace audio
