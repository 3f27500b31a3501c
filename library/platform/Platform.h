// The door from library code to the system. Every routine takes the library
// base first: the AmigaOS 4 half calls through the interfaces kept in the
// base, the MorphOS half through the library-wide SysBase and DOSBase.
// What only one platform has sits in that platform's header
// (platform/os4/Interfaces.h, platform/morphos/Bases.h).
#pragma once

#include "platform/Records.h"

struct TunavoxBase;

namespace platform {

// Memory fill and copy as the build does them (AmigaOS 4: utility's
// ClearMem and exec's CopyMem; MorphOS: a plain fill and exec's CopyMem).
void ClearMem(TunavoxBase* base, void* memory, ULONG size);
void CopyMem(TunavoxBase* base, const void* source, void* destination, ULONG size);

// Tasks and signals.
Task* FindTask(TunavoxBase* base, CONST_STRPTR name);
BYTE AllocSignal(TunavoxBase* base, BYTE signalNumber);
void FreeSignal(TunavoxBase* base, BYTE signalNumber);
ULONG SetSignal(TunavoxBase* base, ULONG newSignals, ULONG signalMask);
ULONG Wait(TunavoxBase* base, ULONG signalMask);

// Ports and messages.
void PutMsg(TunavoxBase* base, MsgPort* port, Message* message);
Message* GetMsg(TunavoxBase* base, MsgPort* port);
void ReplyMsg(TunavoxBase* base, Message* message);
Message* WaitPort(TunavoxBase* base, MsgPort* port);

// Locks. Forbid holds every other task off until the matching Permit, or
// until the calling process has ended.
void ObtainSemaphore(TunavoxBase* base, SignalSemaphore* semaphore);
void ObtainSemaphoreShared(TunavoxBase* base, SignalSemaphore* semaphore);
void ReleaseSemaphore(TunavoxBase* base, SignalSemaphore* semaphore);
void Forbid(TunavoxBase* base);
void Permit(TunavoxBase* base);

// Minimal lists.
void AddTail(TunavoxBase* base, MinList* list, MinNode* node);
void Remove(TunavoxBase* base, MinNode* node);
MinNode* GetHead(TunavoxBase* base, MinList* list);  // null for an empty list
MinNode* GetSucc(TunavoxBase* base, MinNode* node);  // null past the last node
void Remove(TunavoxBase* base, Node* node);

// Device I/O.
BYTE OpenDevice(TunavoxBase* base, CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags);
void CloseDevice(TunavoxBase* base, IORequest* request);
BYTE DoIO(TunavoxBase* base, IORequest* request);
void SendIO(TunavoxBase* base, IORequest* request);
BYTE WaitIO(TunavoxBase* base, IORequest* request);
IORequest* CheckIO(TunavoxBase* base, IORequest* request);
void AbortIO(TunavoxBase* base, IORequest* request);

// Processes: a new one from dos's NP_ tags, or null; a process's own port.
Process* CreateNewProc(TunavoxBase* base, const TagItem* tags);
MsgPort* ProcessPort(TunavoxBase* base, Process* process);

// An address as a 32-bit word (a message word, an emulated register) and
// back; the two are the same on the 32-bit build.
ULONG GuestAddress(const void* pointer);
void* HostAddress(ULONG guestAddress);
template <typename T> T* HostPointer(ULONG guestAddress) { return static_cast<T*>(HostAddress(guestAddress)); }

}  // namespace platform
