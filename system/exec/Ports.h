// Message ports and messages.
#pragma once

#include "system/exec/Tasks.h"

SYSTEM_RECORDS_BEGIN
struct MsgPort {
    Node mp_Node;
    UBYTE mp_Flags;  // PA_SIGNAL, PA_SOFTINT or PA_IGNORE
    UBYTE mp_SigBit;
    Task* mp_SigTask;
    List mp_MsgList;
};

struct Message {
    Node mn_Node;
    MsgPort* mn_ReplyPort;
    UWORD mn_Length;
};
SYSTEM_RECORDS_END

static_assert(!kThirtyTwoBitHost || sizeof(Message) == 20);
static_assert(!kThirtyTwoBitHost || sizeof(MsgPort) == 34);

inline constexpr UBYTE PA_SIGNAL = 0;
inline constexpr UBYTE PA_SOFTINT = 1;
inline constexpr UBYTE PA_IGNORE = 2;
inline constexpr UBYTE PF_ACTION = 3;  // the bits of mp_Flags that hold the action

namespace exec {

// Queues the message (ln_Type NT_MESSAGE) and, under PA_SIGNAL, signals
// mp_SigTask with mp_SigBit; a task that has ended there is fatal misuse
// (for ReplyMsg too).
void PutMsg(MsgPort* port, Message* message);
// The oldest message of the port, or null.
Message* GetMsg(MsgPort* port);
// Sends the message back to mn_ReplyPort as NT_REPLYMSG; without a reply
// port it only becomes NT_FREEMSG.
void ReplyMsg(Message* message);
// Returns the first message once one is queued, leaving it queued. Waits on
// the calling task's mp_SigBit; like Wait it does not return while another
// task holds Forbid.
Message* WaitPort(MsgPort* port);

// A port with a freshly allocated signal of the calling task, or null when
// the task has no free signal or memory runs out. DeleteMsgPort must be
// called by that task, as it frees the signal; another task is fatal.
MsgPort* CreateMsgPort();
void DeleteMsgPort(MsgPort* port);  // accepts null

}  // namespace exec
