#include "system/dos/ProcessCensus.h"

namespace dos {

ProcessCensus& ProcessCensus::Instance() {
    static ProcessCensus* const instance = new ProcessCensus;
    return *instance;
}

void ProcessCensus::Enter() {
    std::lock_guard guard(mutex_);
    ++living_;
}

void ProcessCensus::Leave() {
    std::lock_guard guard(mutex_);
    if (--living_ == 0) {
        changed_.notify_all();
    }
}

void ProcessCensus::WaitUntilNoneLives() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return living_ == 0; });
}

}  // namespace dos
