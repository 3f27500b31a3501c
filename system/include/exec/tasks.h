/* Tasks and their signals. A task has 32 signal bits; bits 0-15 belong to
 * the system. */
#pragma once

#include <exec/nodes.h>

SYSTEM_RECORDS_BEGIN
struct Task {
    struct Node tc_Node; /* ln_Type NT_TASK or NT_PROCESS, ln_Name the task's name */
    UBYTE tc_Flags;
    UBYTE tc_State; /* TS_RUN, TS_READY or TS_WAIT */
    BYTE tc_IDNestCnt;
    BYTE tc_TDNestCnt;
    ULONG tc_SigAlloc; /* bits handed out by AllocSignal, and the system's 0-15 */
    ULONG tc_SigWait;  /* bits the task is waiting for */
    ULONG tc_SigRecvd; /* bits received and not yet taken */
    APTR tc_UserData;
    APTR tc_ETask; /* the system's own data of the task */
};
SYSTEM_RECORDS_END

#define SIGB_ABORT 0u
#define SIGB_CHILD 1u
#define SIGB_BLIT 4u /* shares its bit with SIGB_SINGLE */
#define SIGB_SINGLE 4u
#define SIGB_INTUITION 5u
#define SIGB_DOS 8u
#define SIGF_ABORT (1u << SIGB_ABORT)
#define SIGF_CHILD (1u << SIGB_CHILD)
#define SIGF_SINGLE (1u << SIGB_SINGLE)
#define SIGF_DOS (1u << SIGB_DOS)
#define SYSTEM_SIGNALS 0x0000FFFFu

/* tc_State. TS_READY is a task that may go on (its signal came, its lock was
 * granted) but is held off by another task's Forbid. */
#define TS_INVALID 0
#define TS_ADDED 1
#define TS_RUN 2
#define TS_READY 3
#define TS_WAIT 4
#define TS_REMOVED 6
