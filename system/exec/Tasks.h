// Tasks and signals. Every thread that calls the system is a task: threads
// the system did not create are adopted on their first call, so FindTask(NULL)
// always answers. A task has 32 signal bits; bits 0-15 belong to the system,
// AllocSignal(-1) hands out the others.
#pragma once

#include "system/exec/Nodes.h"

#include <exec/tasks.h>

#include <functional>

namespace exec {

// The calling task for a null name (adopting the thread if needed), otherwise
// the first living task of that name, or null.
Task* FindTask(CONST_STRPTR name);

// -1 asks for any free user bit; the result is the bit or -1 when none is free
// (or the bit asked for is taken).
BYTE AllocSignal(BYTE signalNumber);
void FreeSignal(BYTE signalNumber);

// Sets bits of a task and wakes it if it waits for any of them. A task that
// has ended is fatal misuse.
void Signal(Task* task, ULONG signals);

// Sleeps until one of the bits in the mask is set; takes and returns those
// bits. A signal that arrived before the call is not lost. While another task
// holds Forbid the caller does not return from Wait. An empty mask returns 0
// at once.
ULONG Wait(ULONG signalMask);

// Changes the bits in mask to the values in newSignals; returns the old set.
ULONG SetSignal(ULONG newSignals, ULONG signalMask);

// Holds every other task at its next exec call (and at the end of any call
// in which it sleeps) until the matching Permit or until the calling task
// ends: a task that finds a message, a reply or a free semaphore at once
// waits all the same. A second task's Forbid waits for that too. Nests. A
// task that sleeps while holding Forbid gives it up until it wakes, as exec
// does. A device's own thread, which is no task, is not held when it replies
// a request (ReplyMsg); the list routines, which touch only their caller's
// data, hold nobody.
void Forbid();
void Permit();

// Returns once settled() holds, asking again each time any task's tc_State
// changes: how an observer (a test) sees that a task sleeps, or is held off,
// without timing it.
void AwaitRunStates(const std::function<bool()>& settled);
// Makes every AwaitRunStates ask again, for an observer whose condition
// depends on something other than a task's state (a test's own flag).
void NoteRunStateObservers();
// The signals a task sleeps on in Wait, or 0 while it runs, sleeps on
// something else or has ended. Read under the exec lock, for an observer
// (a test) that must not race the task's own writes.
ULONG SleepingOnSignals(Task* task);

}  // namespace exec
