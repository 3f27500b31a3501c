// System objects: cleared records that the system allocates, initialises
// and frees by type, as the tags ask.
#pragma once

#include "system/exec/Io.h"
#include "system/exec/Semaphores.h"

inline constexpr ULONG ASOT_IOREQUEST = 0;
inline constexpr ULONG ASOT_HOOK = 1;
inline constexpr ULONG ASOT_INTERRUPT = 2;
inline constexpr ULONG ASOT_LIST = 3;
inline constexpr ULONG ASOT_DMAENTRY = 4;
inline constexpr ULONG ASOT_NODE = 5;
inline constexpr ULONG ASOT_PORT = 6;
inline constexpr ULONG ASOT_MESSAGE = 7;
inline constexpr ULONG ASOT_SEMAPHORE = 8;
inline constexpr ULONG ASOT_TAGLIST = 9;
inline constexpr ULONG ASOT_MEMPOOL = 10;
inline constexpr ULONG ASOT_ITEMPOOL = 11;
inline constexpr ULONG ASOT_RMAP = 12;
inline constexpr ULONG ASOT_MUTEX = 13;

// ASOT_IOREQUEST
inline constexpr Tag ASOIOR_Size = TAG_USER + 10;
inline constexpr Tag ASOIOR_ReplyPort = TAG_USER + 11;
inline constexpr Tag ASOIOR_Duplicate = TAG_USER + 12;  // copy of an opened request
// ASOT_NODE
inline constexpr Tag ASONODE_Size = TAG_USER + 10;
inline constexpr Tag ASONODE_Min = TAG_USER + 11;
inline constexpr Tag ASONODE_Type = TAG_USER + 12;
inline constexpr Tag ASONODE_Pri = TAG_USER + 13;
inline constexpr Tag ASONODE_Name = TAG_USER + 14;
// ASOT_LIST
inline constexpr Tag ASOLIST_Size = TAG_USER + 10;
inline constexpr Tag ASOLIST_Type = TAG_USER + 11;
inline constexpr Tag ASOLIST_Min = TAG_USER + 12;
// ASOT_PORT
inline constexpr Tag ASOPORT_Size = TAG_USER + 10;
inline constexpr Tag ASOPORT_AllocSig = TAG_USER + 11;
inline constexpr Tag ASOPORT_Action = TAG_USER + 12;
inline constexpr Tag ASOPORT_Pri = TAG_USER + 13;
inline constexpr Tag ASOPORT_Name = TAG_USER + 14;
inline constexpr Tag ASOPORT_Signal = TAG_USER + 15;  // a signal bit to use as it is (not allocated)
inline constexpr Tag ASOPORT_Target = TAG_USER + 16;
inline constexpr Tag ASOPORT_Public = TAG_USER + 17;
inline constexpr Tag ASOPORT_CopyName = TAG_USER + 18;
// ASOT_MESSAGE
inline constexpr Tag ASOMSG_Size = TAG_USER + 10;
inline constexpr Tag ASOMSG_ReplyPort = TAG_USER + 11;
inline constexpr Tag ASOMSG_Length = TAG_USER + 12;
inline constexpr Tag ASOMSG_Name = TAG_USER + 13;
// ASOT_SEMAPHORE
inline constexpr Tag ASOSEM_Size = TAG_USER + 10;
inline constexpr Tag ASOSEM_Name = TAG_USER + 11;
inline constexpr Tag ASOSEM_Pri = TAG_USER + 12;
inline constexpr Tag ASOSEM_Public = TAG_USER + 13;
inline constexpr Tag ASOSEM_CopyName = TAG_USER + 14;
// ASOT_MUTEX
inline constexpr Tag ASOMUTEX_Recursive = TAG_USER + 10;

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
