// System objects: cleared records that the system allocates, initialises
// and frees by type, as the tags ask.
#pragma once

#include "system/exec/Io.h"
#include "system/exec/Semaphores.h"

#include <exec/exectags.h>

namespace exec {

// A cleared, initialised object, or null (one allocation for fault
// injection). Supported: ASOT_PORT, ASOT_MESSAGE, ASOT_IOREQUEST,
// ASOT_SEMAPHORE, ASOT_LIST, ASOT_NODE, ASOT_MUTEX; other types give null.
// - A port (NT_MSGPORT, mp_Flags from ASOPORT_Action, PA_SIGNAL by default)
//   signals the calling task: with the bit ASOPORT_Signal names, used as it
//   is; else with a freshly allocated signal unless ASOPORT_AllocSig is
//   FALSE (then no task). A port with an allocated signal must be freed by
//   the task the signal belongs to (another task is fatal); it frees the
//   signal with it.
// - A message gets ASOMSG_ReplyPort and mn_Length = its size (ASOMSG_Size).
// - An I/O request (ASOIOR_Size, default an IOStdReq) gets ASOIOR_ReplyPort.
//   ASOIOR_Duplicate copies an opened request, device and unit included;
//   the copy is as long as the original's mn_Length (an IOStdReq when that
//   is not set) or as ASOIOR_Size, whichever is longer, so a size asked as
//   the 32-bit record's (48) still holds the whole host record. mn_Length
//   then says the copy's size. ASOIOR_ReplyPort, if given,
//   replaces the original's reply port. The duplicate is not a second open:
//   either copy may be the one that CloseDevice is called with.
// - A semaphore is initialised; a list (ASOLIST_Min for a MinList) is empty;
//   a node (ASONODE_Min for a MinNode) takes ASONODE_Size, _Type, _Pri, _Name.
APTR AllocSysObject(ULONG type, const TagItem* tags);
// Accepts null; freeing an object as another type than it was made as is fatal.
void FreeSysObject(ULONG type, APTR object);

}  // namespace exec
