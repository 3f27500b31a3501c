#include "system/dos/ProcessCensus.h"

#include <cstdlib>

namespace dos {

ProcessCensus& ProcessCensus::Instance() {
    static ProcessCensus* const instance = [] {
        // Watchers that ended are joined when the program ends, too; those
        // still running are left to the end of the program.
        std::atexit([] { Instance().WaitForEnded(); });
        return new ProcessCensus;
    }();
    return *instance;
}

void ProcessCensus::Launch(std::function<void()> watch) {
    std::lock_guard guard(mutex_);
    // Watchers that ended since the last launch go now, so that a long run
    // of processes keeps no more threads than it has living.
    JoinEnded();
    // Created under the lock: the watcher cannot leave before it is counted.
    std::thread watcher(std::move(watch));
    const std::thread::id id = watcher.get_id();
    living_.emplace(id, std::move(watcher));
}

void ProcessCensus::Leave() {
    std::lock_guard guard(mutex_);
    auto node = living_.extract(std::this_thread::get_id());
    ended_.push_back(std::move(node.mapped()));
    if (living_.empty()) {
        changed_.notify_all();
    }
}

void ProcessCensus::WaitForEnded() {
    std::lock_guard guard(mutex_);
    JoinEnded();
}

void ProcessCensus::WaitUntilNoneLives() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return living_.empty(); });
    JoinEnded();
}

void ProcessCensus::JoinEnded() {
    for (std::thread& watcher : ended_) watcher.join();
    ended_.clear();
}

}  // namespace dos
