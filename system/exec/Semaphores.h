// Signal semaphores (shared and exclusive, FIFO) and mutexes.
#pragma once

#include "system/exec/Tasks.h"

#include <exec/semaphores.h>

namespace exec {

void InitSemaphore(SignalSemaphore* semaphore);
// Exclusive hold; nests for the owner.
void ObtainSemaphore(SignalSemaphore* semaphore);
// Shared hold; nests as an exclusive hold for the exclusive owner. A request
// waits behind any earlier waiting request, so a waiting exclusive request is
// never starved by a stream of shared ones. (So a task that holds it shared
// and asks again while an exclusive request waits deadlocks: shared holds are
// not tracked per task.)
void ObtainSemaphoreShared(SignalSemaphore* semaphore);
// Non-blocking exclusive attempt; true when held.
bool AttemptSemaphore(SignalSemaphore* semaphore);
bool AttemptSemaphoreShared(SignalSemaphore* semaphore);
// Gives one hold back; the last one grants the semaphore to the head of the
// queue: an exclusive request, or every shared request up to the next
// exclusive one. A task that holds it neither way is fatal misuse.
void ReleaseSemaphore(SignalSemaphore* semaphore);

// An exclusive, recursive lock for one owner at a time; waiters are served
// in arrival order.
using ::Mutex;
Mutex* CreateMutex();            // null when memory runs out
void DeleteMutex(Mutex* mutex);  // accepts null
void MutexObtain(Mutex* mutex);
bool MutexAttempt(Mutex* mutex);
void MutexRelease(Mutex* mutex);

}  // namespace exec
