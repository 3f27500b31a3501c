/* Processes: a task with a message port of its own (pr_MsgPort). */
#pragma once

#include <exec/ports.h>

SYSTEM_RECORDS_BEGIN
struct Process {
    struct Task pr_Task;
    struct MsgPort pr_MsgPort; /* signals pr_Task with SIGB_DOS */
    WORD pr_Pad;
    LONG pr_Result; /* what the entry routine returned */
};

/* Sent to the reply port of the message given with NP_NotifyOnDeathMessage
 * once the process has finished. */
struct DeathMessage {
    struct Message dm_Msg;
    LONG dm_ReturnCode;
    LONG dm_Result2;
};
SYSTEM_RECORDS_END
