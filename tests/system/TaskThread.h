// Test helpers for the exec stand-in: a thread that runs as a task, and a
// wait for another task's run state (how a test sees that a task sleeps or
// is held off without timing it).
#pragma once

#include "support/EventLog.h"
#include "system/exec/Tasks.h"

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tunavox::test {

// Starts body on a new thread that has become a task; task() answers that
// task. Joins on destruction.
class TaskThread {
public:
    explicit TaskThread(std::function<void()> body)
        : task_(started_.get_future().share()), thread_([this, body = std::move(body)] {
              started_.set_value(exec::FindTask(nullptr));
              body();
          }) {}
    ~TaskThread() { Join(); }
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    Task* task() const { return task_.get(); }
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::promise<Task*> started_;
    std::shared_future<Task*> task_;
    std::thread thread_;
};

inline UBYTE RunState(Task* task) { return std::atomic_ref<UBYTE>(task->tc_State).load(std::memory_order_acquire); }

// Returns once the task is in the state, or once giveUp() holds (so that a
// broken system fails the test's assertions instead of hanging it).
inline void AwaitRunState(
    Task* task, UBYTE state, const std::function<bool()>& giveUp = [] { return false; }) {
    exec::AwaitRunStates([&] { return RunState(task) == state || giveUp(); });
}

}  // namespace tunavox::test
