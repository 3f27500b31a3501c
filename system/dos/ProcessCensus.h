// Counts the processes that have been started and not yet finished (thread
// joined, death message sent, record freed), so that a test or tool can wait
// for all of them before it shuts down.
#pragma once

#include <condition_variable>
#include <mutex>

namespace dos {

class ProcessCensus {
public:
    // The one instance; never destroyed, as process watchers may outlive main.
    static ProcessCensus& Instance();

    void Enter();
    void Leave();
    void WaitUntilNoneLives();

private:
    ProcessCensus() = default;

    std::mutex mutex_;
    std::condition_variable changed_;
    int living_ = 0;
};

}  // namespace dos
