// Signal semaphores (shared and exclusive, FIFO) and mutexes.
#pragma once

#include "system/exec/Tasks.h"

#pragma pack(push, 2)
// A waiting request; lives on the waiter's stack.
struct SemaphoreRequest {
    MinNode sr_Link;
    Task* sr_Waiter;   // the waiting task; marked shared by the system
    UWORD sr_Shared;   // 1 for a shared request
    UWORD sr_Granted;  // set by the releasing task
};

struct SignalSemaphore {
    Node ss_Link;
    WORD ss_NestCount;       // holds by the owner, or shared holds
    MinList ss_WaitQueue;    // SemaphoreRequests in arrival order
    Task* ss_Owner;          // exclusive owner, or null
    WORD ss_QueueCount;      // waiters
    WORD ss_SharedCount;     // tasks holding it shared
};
#pragma pack(pop)

namespace exec {

void InitSemaphore(SignalSemaphore* semaphore);
// Exclusive hold; nests for the owner.
void ObtainSemaphore(SignalSemaphore* semaphore);
// Shared hold. A request waits behind any earlier waiting request, so a
// waiting exclusive request is never starved by a stream of shared ones.
void ObtainSemaphoreShared(SignalSemaphore* semaphore);
// Non-blocking exclusive attempt; true when held.
bool AttemptSemaphore(SignalSemaphore* semaphore);
bool AttemptSemaphoreShared(SignalSemaphore* semaphore);
void ReleaseSemaphore(SignalSemaphore* semaphore);

// An exclusive, recursive lock for one owner at a time.
struct Mutex;
Mutex* CreateMutex();
void DeleteMutex(Mutex* mutex);  // accepts null
void MutexObtain(Mutex* mutex);
bool MutexAttempt(Mutex* mutex);
void MutexRelease(Mutex* mutex);

}  // namespace exec
