// Signal semaphores (shared and exclusive, FIFO) and mutexes.
#pragma once

#include "system/exec/Tasks.h"

SYSTEM_RECORDS_BEGIN
// A waiting request; lives on the waiter's stack.
struct SemaphoreRequest {
    MinNode sr_Link;
    Task* sr_Waiter;   // the waiting task
    UWORD sr_Shared;   // 1 for a shared request
    UWORD sr_Granted;  // set by the releasing task
};

struct SignalSemaphore {
    Node ss_Link;
    WORD ss_NestCount;     // holds outstanding: the owner's, or the shared ones
    MinList ss_WaitQueue;  // SemaphoreRequests in arrival order
    Task* ss_Owner;        // exclusive owner, or null
    WORD ss_QueueCount;    // waiters
    WORD ss_SharedCount;   // shared holds outstanding (0 while owned exclusively)
};
SYSTEM_RECORDS_END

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
struct Mutex;
Mutex* CreateMutex();            // null when memory runs out
void DeleteMutex(Mutex* mutex);  // accepts null
void MutexObtain(Mutex* mutex);
bool MutexAttempt(Mutex* mutex);
void MutexRelease(Mutex* mutex);

}  // namespace exec
