// The system's own side of tasks: making a thread a task, and the signal
// operations for callers that already hold the exec lock (ports, devices).
#pragma once

#include "system/exec/Scheduler.h"
#include "system/exec/TaskState.h"

namespace exec {

// The task the calling thread runs as; adopts the thread on first use.
Task* CurrentTask();

// Fills a fresh task record: no signals but the system's, TS_ADDED.
void InitTaskRecord(Task* task, TaskState* state, UBYTE nodeType, char* name, BYTE priority);
// Makes the task known to FindTask.
void AddTask(Task* task);
// The calling thread runs as this task from now on.
void BecomeTask(Task* task);
// Forgets the task and drops a Forbid it still holds; it has ended.
void RemTask(Task* task);

void SignalLocked(const Scheduler::Lock& lock, Task* task, ULONG signals);
ULONG WaitLocked(Scheduler::Lock& lock, Task* self, ULONG signalMask);

}  // namespace exec
