// A log that records events from several threads in the order they happen.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace tunavox::test {

class EventLog {
public:
    void Record(const std::string& event) {
        std::lock_guard guard(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> Events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }
    bool Contains(const std::string& event) const {
        std::lock_guard guard(mutex_);
        return std::find(events_.begin(), events_.end(), event) != events_.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace tunavox::test
