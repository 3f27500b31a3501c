// The system's own side of tasks: making a thread a task, and the signal
// operations for callers that already hold the exec lock (ports, devices).
#pragma once

#include "system/exec/Scheduler.h"
#include "system/exec/TaskState.h"

namespace exec {

// The task the calling thread runs as; adopts the thread on first use.
Task* CurrentTask();
// The same without adopting: null for a thread that never called the system
// as a task (a device's own thread).
Task* CurrentTaskIfAny();

// The exec lock for an entry of the calling task, taken once no other task
// holds Forbid; the task in self.
inline Scheduler::Lock EnterExec(Task*& self) {
    self = CurrentTask();
    return Scheduler::Instance().Enter(self);
}
inline Scheduler::Lock EnterExec() {
    Task* self = nullptr;
    return EnterExec(self);
}
// Returns once no other task holds Forbid: the entries that take no exec
// lock (devices, memory). Does not adopt the thread, so that memory freed
// while a thread ends does not make it a task again.
inline void HoldOffForbid() { Scheduler::Instance().HoldOff(CurrentTaskIfAny()); }

// Fills a fresh task record: no signals but the system's, TS_ADDED; the
// calling task, if any, is its maker.
void InitTaskRecord(Task* task, TaskState* state, UBYTE nodeType, char* name, BYTE priority);
// A number that names the task for the life of the program, also once it
// has ended and its record is gone.
std::uint64_t TaskSerial(const Task* task);
// Whether the task is the one of that serial or was made by it, directly or
// through other tasks it made.
bool DescendsFrom(const Task* task, std::uint64_t ancestor);
// Makes the task known to FindTask.
void AddTask(Task* task);
// The calling thread runs as this task from now on.
void BecomeTask(Task* task);
// Forgets the task and drops a Forbid it still holds; it has ended.
void RemTask(Task* task);

// Sets bits of a living task; a task that has ended is fatal misuse, named
// after the caller's exec call.
void SignalLocked(const Scheduler::Lock& lock, Task* task, ULONG signals, const char* call = "Signal");
ULONG WaitLocked(Scheduler::Lock& lock, Task* self, ULONG signalMask);

}  // namespace exec
