// Message ports and messages.
#pragma once

#include "system/exec/Tasks.h"

#include <exec/ports.h>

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
