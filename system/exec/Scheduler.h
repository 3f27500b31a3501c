// The exec's shared state: the one lock over signals, ports, semaphores and
// Forbid; the living tasks; and which task holds Forbid. Every exec entry of
// a task goes through Enter (or HoldOff) and every sleep through SleepUntil,
// so Forbid holds other tasks the same way whether they find what they ask
// for at once or sleep for it. Functions that take a Lock expect it held.
#pragma once

#include "system/exec/TaskState.h"
#include "system/exec/Tasks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace exec {

class Scheduler {
public:
    using Lock = std::unique_lock<std::mutex>;

    // The one instance; never destroyed, so threads that end after main
    // still find it.
    static Scheduler& Instance();

    Lock Acquire() { return Lock(mutex_); }
    // The exec lock for an entry of the calling task, taken once no other
    // task holds Forbid. Self may be null for a thread that is no task yet.
    Lock Enter(Task* self);
    // Returns once no other task holds Forbid: the entries that need no lock.
    void HoldOff(Task* self);

    void AddTask(const Lock& lock, Task* task);
    // Forgets the task and drops a Forbid it still holds.
    void RemoveTask(const Lock& lock, Task* task);
    // Whether the task was added and has not ended.
    bool IsLiving(const Lock& lock, const Task* task) const;
    Task* FindTaskNamed(const Lock& lock, CONST_STRPTR name) const;

    void Forbid(Lock& lock, Task* self);
    void Permit(const Lock& lock, Task* self);

    // Sleeps on the task's condition variable until ready() holds, having
    // given up the task's Forbid meanwhile; then waits out another task's
    // Forbid and takes its own back.
    template <typename Ready> void SleepUntil(Lock& lock, Task* self, Ready ready);
    // Returns once no other task holds Forbid; the task then runs (TS_RUN).
    void WaitOutForbid(Lock& lock, Task* self);
    // Wakes a task from SleepUntil so that it checks its condition again.
    static void Wake(Task* task);

    static UBYTE RunState(const Task* task) {
        return std::atomic_ref<UBYTE>(const_cast<Task*>(task)->tc_State).load(std::memory_order_acquire);
    }
    static void SetRunState(Task* task, UBYTE state) {
        std::atomic_ref<UBYTE>(task->tc_State).store(state, std::memory_order_release);
        runStateChanges_.fetch_add(1, std::memory_order_release);
        runStateChanges_.notify_all();  // no system call unless someone waits
    }
    // Counts every change of a task's run state, for AwaitRunStates.
    static std::atomic<std::uint32_t>& RunStateChanges() { return runStateChanges_; }

private:
    Scheduler() = default;

    int GiveUpForbid(Task* self);
    void TakeBackForbid(Task* self, int nesting);
    void ReleaseForbid();

    std::mutex mutex_;
    std::condition_variable forbidReleased_;
    Task* forbidOwner_ = nullptr;
    int forbidNesting_ = 0;
    std::vector<Task*> tasks_;
    static inline std::atomic<std::uint32_t> runStateChanges_{0};
};

template <typename Ready> void Scheduler::SleepUntil(Lock& lock, Task* self, Ready ready) {
    const int nesting = GiveUpForbid(self);
    if (!ready()) {
        SetRunState(self, TS_WAIT);
        StateOf(self)->wake.wait(lock, ready);
    }
    WaitOutForbid(lock, self);
    TakeBackForbid(self, nesting);
}

}  // namespace exec
