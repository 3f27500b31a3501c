// The system's calls in the forms programs and libraries are written
// against: exec's and dos's plain calls (the MorphOS form), the emulation's
// calls, and the interfaces kept with a library. Each is a thin call into
// the exec, dos and emulation functions.
#include "system/dos/Dos.h"
#include "system/exec/Emulation.h"
#include "system/exec/ExecInterface.h"
#include "system/exec/JumpTable.h"
#include "system/exec/SystemAttributes.h"

#include <emul/emulinterface.h>
#include <interfaces/exec.h>
#include <interfaces/library.h>
#include <proto/dos.h>
#include <proto/exec.h>

// The exec:: prefix is needed in a body like this: without it the name would find the global
// function itself, and the call would recurse without end.
Task* FindTask(CONST_STRPTR name) { return exec::FindTask(name); }
BYTE AllocSignal(BYTE signalNumber) { return exec::AllocSignal(signalNumber); }
void FreeSignal(BYTE signalNumber) { exec::FreeSignal(signalNumber); }
ULONG SetSignal(ULONG newSignals, ULONG signalMask) { return exec::SetSignal(newSignals, signalMask); }
// Takes a mask, not a bit number: to wait for signal 5, pass 1 << 5 = 32.
ULONG Wait(ULONG signalMask) { return exec::Wait(signalMask); }

// The message is linked in through its own mn_Node, not copied, so it must stay in memory and off
// other lists until GetMsg has taken it.
void PutMsg(MsgPort* port, Message* message) { exec::PutMsg(port, message); }
Message* GetMsg(MsgPort* port) { return exec::GetMsg(port); }
void ReplyMsg(Message* message) { exec::ReplyMsg(message); }
// Signals do not count messages: two PutMsg calls can set the bit once, so after a wait the caller
// takes messages with GetMsg until it returns null.
Message* WaitPort(MsgPort* port) { return exec::WaitPort(port); }

void InitSemaphore(SignalSemaphore* semaphore) { exec::InitSemaphore(semaphore); }
void ObtainSemaphore(SignalSemaphore* semaphore) { exec::ObtainSemaphore(semaphore); }
void ObtainSemaphoreShared(SignalSemaphore* semaphore) { exec::ObtainSemaphoreShared(semaphore); }
void ReleaseSemaphore(SignalSemaphore* semaphore) { exec::ReleaseSemaphore(semaphore); }
void Forbid() { exec::Forbid(); }
void Permit() { exec::Permit(); }

void AddTail(List* list, Node* node) { exec::AddTail(list, node); }
void Remove(Node* node) { exec::Remove(node); }

BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags) {
    return exec::OpenDevice(name, unit, request, flags);
}
void CloseDevice(IORequest* request) { exec::CloseDevice(request); }
BYTE DoIO(IORequest* request) { return exec::DoIO(request); }
void SendIO(IORequest* request) { exec::SendIO(request); }
BYTE WaitIO(IORequest* request) { return exec::WaitIO(request); }
IORequest* CheckIO(IORequest* request) { return exec::CheckIO(request); }
// An abort does not end the sender's part: a request sent with SendIO is still replied, so collect
// it with WaitIO before using it again.
void AbortIO(IORequest* request) { exec::AbortIO(request); }

Library* OpenLibrary(CONST_STRPTR name, ULONG version) { return exec::OpenLibrary(name, version); }
void CloseLibrary(Library* library) { exec::CloseLibrary(library); }

APTR AllocMem(ULONG size, ULONG requirements) { return exec::AllocMem(size, requirements); }
// With alignment 16 and offset 4, the block's start plus 4 is a multiple of 16, so the start
// itself leaves 12 when divided by 16.
APTR AllocMemAligned(ULONG size, ULONG requirements, ULONG alignment, ULONG offset) {
    return exec::AllocMemAligned(size, requirements, alignment, offset);
}
void FreeMem(APTR memory, ULONG size) { exec::FreeMem(memory, size); }
// Source comes first, the reverse of memcpy's order.
void CopyMem(CONST_APTR source, APTR destination, ULONG size) { exec::CopyMem(source, destination, size); }

ULONG NewGetSystemAttrs(APTR data, ULONG size, ULONG attribute, const TagItem* tags) {
    return exec::NewGetSystemAttrs(data, size, attribute, tags);
}

Process* CreateNewProc(const TagItem* tags) { return dos::CreateNewProc(tags); }

EmulHandle* MyEmulHandle() { return exec::MyEmulHandle(); }
ULONG GuestAddress(const void* pointer) { return exec::GuestAddress(pointer); }
void* HostAddress(ULONG guestAddress) { return exec::HostAddress(guestAddress); }
// The register set is dereferenced here, so null is not accepted.
ULONG EmulCallLibrary(Library* base, LONG vectorOffset, const EmulHandle* registers) {
    return exec::Call68kVector(base, vectorOffset, *registers);
}

Interface* FindLibraryInterface(Library* library, CONST_STRPTR name) {
    return exec::FindLibraryInterface(library, name);
}
