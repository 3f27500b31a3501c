/* Message ports and messages. */
#pragma once

#include <exec/lists.h>
#include <exec/tasks.h>

SYSTEM_RECORDS_BEGIN
struct MsgPort {
    struct Node mp_Node;
    UBYTE mp_Flags; /* PA_SIGNAL, PA_SOFTINT or PA_IGNORE */
    UBYTE mp_SigBit;
    struct Task* mp_SigTask;
    struct List mp_MsgList;
};

struct Message {
    struct Node mn_Node;
    struct MsgPort* mn_ReplyPort;
    UWORD mn_Length;
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(Message, 20);
SYSTEM_RECORD_SIZE(MsgPort, 34);

#define PA_SIGNAL 0
#define PA_SOFTINT 1
#define PA_IGNORE 2
#define PF_ACTION 3 /* the bits of mp_Flags that hold the action */
