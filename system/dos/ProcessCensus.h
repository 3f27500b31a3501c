// Counts the processes that have been started and not yet ended, and owns
// their watcher threads, so that a test or tool can wait until the ended
// ones have sent their death messages, freed their records and left no
// thread behind.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace dos {

class ProcessCensus {
public:
    // The one instance; never destroyed, as process watchers may outlive main.
    static ProcessCensus& Instance();

    // Runs watch on a thread of its own, counted as living until it calls
    // Leave. Throws std::system_error, counting nothing, when no thread can
    // be had.
    void Launch(std::function<void()> watch);
    // Called by a watcher once its process's thread has ended; the watcher
    // then only sends the death message, frees the record and returns.
    void Leave();
    // Returns once every watcher that has left has returned.
    void WaitForEnded();
    // Returns once every process has ended and its watcher has returned.
    void WaitUntilNoneLives();

private:
    ProcessCensus() = default;

    void JoinEnded();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::thread::id, std::thread> living_;
    // Watchers that have left and are on their way out; joined under the
    // lock, which they no longer take.
    std::vector<std::thread> ended_;
};

}  // namespace dos
