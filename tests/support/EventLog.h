// A log that records events from several threads in the order they happen.
#pragma once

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
        for (const auto& recorded : events_) {
            if (recorded == event) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace tunavox::test
