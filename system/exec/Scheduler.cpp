/*
 * Keeps the living tasks and the holder of Forbid under one mutex. Forbid is an owner with a
 * nesting count, not a held mutex: other tasks wait in WaitOutForbid, which lets the mutex go
 * while they sleep, until ReleaseForbid clears the owner and wakes them all. A task that sleeps
 * gives its Forbid up and later takes it back at the same depth. The count is 0 exactly when there
 * is no owner.
 */
#include "system/exec/Scheduler.h"

#include <algorithm>
#include <cstring>

namespace exec {

Scheduler& Scheduler::Instance() {
    static Scheduler* const instance = new Scheduler;
    return *instance;
}

Scheduler::Lock Scheduler::Enter(Task* self) {
    Lock lock(mutex_);
    WaitOutForbid(lock, self);
    return lock;
}

void Scheduler::HoldOff(Task* self) {
    Lock lock(mutex_);
    WaitOutForbid(lock, self);
}

void Scheduler::AddTask(const Lock&, Task* task) { tasks_.push_back(task); }

void Scheduler::RemoveTask(const Lock&, Task* task) {
    std::erase(tasks_, task);
    // Without this, a task that ends inside Forbid would hold the others for ever.
    if (forbidOwner_ == task) {
        ReleaseForbid();
    }
    SetRunState(task, TS_REMOVED);
}

bool Scheduler::IsLiving(const Lock&, const Task* task) const {
    return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

Task* Scheduler::FindTaskNamed(const Lock&, CONST_STRPTR name) const {
    auto named = [name](const Task* task) {
        return task->tc_Node.ln_Name != nullptr && std::strcmp(task->tc_Node.ln_Name, name) == 0;
    };
    auto found = std::find_if(tasks_.begin(), tasks_.end(), named);
    return found == tasks_.end() ? nullptr : *found;
}

void Scheduler::Forbid(Lock& lock, Task* self) {
    if (forbidOwner_ != self) {
        WaitOutForbid(lock, self);
        forbidOwner_ = self;
    }
    ++forbidNesting_;
}

void Scheduler::Permit(const Lock&, Task* self) {
    // The owner test comes before the decrement, so a Permit from a task that does not hold Forbid
    // changes nothing.
    if (forbidOwner_ == self && --forbidNesting_ == 0) {
        ReleaseForbid();
    }
}

void Scheduler::WaitOutForbid(Lock& lock, Task* self) {
    auto free = [this, self] { return forbidOwner_ == nullptr || forbidOwner_ == self; };
    if (!free()) {
        if (self != nullptr) SetRunState(self, TS_READY);
        forbidReleased_.wait(lock, free);
    }
    // Only a change is stored: most entries find the task running already.
    if (self != nullptr && RunState(self) != TS_RUN) SetRunState(self, TS_RUN);
}

void Scheduler::Wake(Task* task) { StateOf(task)->wake.notify_one(); }

int Scheduler::GiveUpForbid(Task* self) {
    if (forbidOwner_ != self) {
        return 0;
    }
    // Read first, as ReleaseForbid zeroes the count.
    const int nesting = forbidNesting_;
    ReleaseForbid();
    return nesting;
}

void Scheduler::TakeBackForbid(Task* self, int nesting) {
    // No wait is needed here: SleepUntil has just waited out other holders and still has the lock.
    if (nesting > 0) {
        forbidOwner_ = self;
        forbidNesting_ = nesting;
    }
}

void Scheduler::ReleaseForbid() {
    forbidOwner_ = nullptr;
    forbidNesting_ = 0;
    forbidReleased_.notify_all();
}

}  // namespace exec
