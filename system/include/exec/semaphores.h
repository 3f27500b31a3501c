/* Signal semaphores (shared and exclusive, served in arrival order) and
 * mutexes. */
#pragma once

#include <exec/lists.h>
#include <exec/tasks.h>

SYSTEM_RECORDS_BEGIN
/* A waiting request; lives on the waiter's stack. */
struct SemaphoreRequest {
    struct MinNode sr_Link;
    struct Task* sr_Waiter; /* the waiting task */
    UWORD sr_Shared;        /* 1 for a shared request */
    UWORD sr_Granted;       /* set by the releasing task */
};

struct SignalSemaphore {
    struct Node ss_Link;
    WORD ss_NestCount;           /* holds outstanding: the owner's, or the shared ones */
    struct MinList ss_WaitQueue; /* SemaphoreRequests in arrival order */
    struct Task* ss_Owner;       /* exclusive owner, or null */
    WORD ss_QueueCount;          /* waiters */
    WORD ss_SharedCount;         /* shared holds outstanding (0 while owned exclusively) */
};
SYSTEM_RECORDS_END

/* An exclusive, recursive lock, as AllocSysObject(ASOT_MUTEX) makes it; its
 * insides are the system's. */
struct Mutex;
