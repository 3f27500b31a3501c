// The MorphOS half of the platform: exec and dos through their plain calls
// (SysBase and DOSBase).
#include "platform/Emulation.h"
#include "platform/Platform.h"
#include "platform/Processor.h"
#include "platform/morphos/Bases.h"

#include "frame/base/TunavoxBase.h"

#include <emul/emulinterface.h>
#include <exec/system.h>
#include <proto/dos.h>
#include <proto/exec.h>

#include <cstring>

namespace platform {

// Runs on memset alone, so it needs neither SysBase nor the base; a size of 0 writes nothing.
void ClearMem(TunavoxBase*, void* memory, ULONG size) { std::memset(memory, 0, size); }

// The leading :: reaches exec's call; without it the name would find this namespace's own wrapper
// first. Source comes before destination, the reverse of memcpy.
void CopyMem(TunavoxBase*, const void* source, void* destination, ULONG size) { ::CopyMem(source, destination, size); }

Task* FindTask(TunavoxBase*, CONST_STRPTR name) { return ::FindTask(name); }
// Passing -1 asks for any free signal, and -1 comes back when none is left.
BYTE AllocSignal(TunavoxBase*, BYTE signalNumber) { return ::AllocSignal(signalNumber); }
void FreeSignal(TunavoxBase*, BYTE signalNumber) { ::FreeSignal(signalNumber); }
ULONG SetSignal(TunavoxBase*, ULONG newSignals, ULONG signalMask) { return ::SetSignal(newSignals, signalMask); }
ULONG Wait(TunavoxBase*, ULONG signalMask) { return ::Wait(signalMask); }

void PutMsg(TunavoxBase*, MsgPort* port, Message* message) { ::PutMsg(port, message); }
Message* GetMsg(TunavoxBase*, MsgPort* port) { return ::GetMsg(port); }
void ReplyMsg(TunavoxBase*, Message* message) { ::ReplyMsg(message); }
// Leaves the message on the port, so a GetMsg must follow to take it off.
Message* WaitPort(TunavoxBase*, MsgPort* port) { return ::WaitPort(port); }

void ObtainSemaphore(TunavoxBase*, SignalSemaphore* semaphore) { ::ObtainSemaphore(semaphore); }
void ObtainSemaphoreShared(TunavoxBase*, SignalSemaphore* semaphore) { ::ObtainSemaphoreShared(semaphore); }
void ReleaseSemaphore(TunavoxBase*, SignalSemaphore* semaphore) { ::ReleaseSemaphore(semaphore); }
void Forbid(TunavoxBase*) { ::Forbid(); }
void Permit(TunavoxBase*) { ::Permit(); }

// Exec's list calls take full lists and nodes; a minimal list and node have
// the same links at the same places. Reading the links needs no call.
void AddTail(TunavoxBase*, MinList* list, MinNode* node) {
    ::AddTail(reinterpret_cast<List*>(list), reinterpret_cast<Node*>(node));
}
// Unlinks through the node's own neighbours, so the node must be in a list at the time.
void Remove(TunavoxBase*, MinNode* node) { ::Remove(reinterpret_cast<Node*>(node)); }
void Remove(TunavoxBase*, Node* node) { ::Remove(node); }
// In an empty list mlh_Head points at the header's tail marker, whose successor is null. Testing
// the head's successor therefore tells a real first node from the marker.
MinNode* GetHead(TunavoxBase*, MinList* list) { return list->mlh_Head->mln_Succ ? list->mlh_Head : nullptr; }
// Looks two links ahead for the same reason. With nodes A and B, A gives B because B's successor
// is the marker; B gives null because the marker's successor is null. The node must still be
// linked, so a loop that removes nodes fetches the successor first.
MinNode* GetSucc(TunavoxBase*, MinNode* node) { return node->mln_Succ->mln_Succ ? node->mln_Succ : nullptr; }

BYTE OpenDevice(TunavoxBase*, CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags) {
    return ::OpenDevice(name, unit, request, flags);
}
void CloseDevice(TunavoxBase*, IORequest* request) { ::CloseDevice(request); }
BYTE DoIO(TunavoxBase*, IORequest* request) { return ::DoIO(request); }
void SendIO(TunavoxBase*, IORequest* request) { ::SendIO(request); }
BYTE WaitIO(TunavoxBase*, IORequest* request) { return ::WaitIO(request); }
// Null means the request is still in progress. A finished request is returned but not taken off
// its reply port; WaitIO does that.
IORequest* CheckIO(TunavoxBase*, IORequest* request) { return ::CheckIO(request); }
// Only asks for the request to end; it must still be waited for before its memory is reused.
void AbortIO(TunavoxBase*, IORequest* request) { ::AbortIO(request); }

Process* CreateNewProc(TunavoxBase*, const TagItem* tags) { return ::CreateNewProc(tags); }
MsgPort* ProcessPort(TunavoxBase*, Process* process) { return &process->pr_MsgPort; }

const EmulRegisters& CallerRegisters() { return *MyEmulHandle(); }
// Register A6 holds a 32-bit guest address, which HostPointer turns into a usable pointer.
TunavoxBase* BaseFromRegisters() { return HostPointer<TunavoxBase>(MyEmulHandle()->An[6]); }
ULONG GuestAddress(const void* pointer) { return ::GuestAddress(pointer); }
void* HostAddress(ULONG guestAddress) { return ::HostAddress(guestAddress); }

void InitSemaphore(TunavoxBase*, SignalSemaphore* semaphore) { ::InitSemaphore(semaphore); }
Library* OpenLibrary(TunavoxBase*, CONST_STRPTR name, ULONG version) { return ::OpenLibrary(name, version); }
void CloseLibrary(TunavoxBase*, Library* library) { ::CloseLibrary(library); }
APTR AllocMem(TunavoxBase*, ULONG size, ULONG requirements) { return ::AllocMem(size, requirements); }
// The final 0 is the offset from the alignment boundary, so the block itself starts on it.
APTR AllocMemAligned(TunavoxBase*, ULONG size, ULONG requirements, ULONG alignment) {
    return ::AllocMemAligned(size, requirements, alignment, 0);
}
// Exec does not remember the size of such a block: pass the size it was allocated with.
void FreeMem(TunavoxBase*, APTR memory, ULONG size) { ::FreeMem(memory, size); }

// The stand-in's exec base does not keep ThisTask for each host thread, so
// the running task is asked for by name instead.
Task* ThisTask(TunavoxBase*) { return ::FindTask(nullptr); }

bool SystemReportsAltivec() {
    // Starts at zero so that a query that stores nothing reads as no AltiVec.
    ULONG hasAltivec = 0;
    NewGetSystemAttrs(&hasAltivec, sizeof hasAltivec, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    return hasAltivec != 0;
}

Message* TakeStartupMessage() {
    // A null name finds the running task. The cast holds only when that task is a process, since a
    // plain task has no pr_MsgPort.
    auto* self = reinterpret_cast<Process*>(::FindTask(nullptr));
    ::WaitPort(&self->pr_MsgPort);
    // WaitPort has returned, so a message is queued; this removes it and hands it to the caller.
    return ::GetMsg(&self->pr_MsgPort);
}

}  // namespace platform
