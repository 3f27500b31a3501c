// The AmigaOS 4 half of the platform: every call goes through the
// interfaces kept in the library base.
#include "platform/Emulation.h"
#include "platform/Platform.h"
#include "platform/Processor.h"
#include "platform/os4/Interfaces.h"

#include "frame/base/TunavoxBase.h"

#include <emul/emulinterface.h>
#include <exec/system.h>
#include <interfaces/dos.h>
#include <interfaces/exec.h>
#include <interfaces/library.h>
#include <interfaces/utility.h>
#include <proto/exec.h>

#include <cstring>

namespace platform {
namespace {

// Interface methods take their interface as the first argument, hence the doubled Exec(base) in
// the calls below. IExec must be set in the base before any of them is used.
ExecIFace* Exec(TunavoxBase* base) { return base->IExec; }

}  // namespace

// Uses IUtility rather than IExec, so it works only once the utility interface is in the base.
void ClearMem(TunavoxBase* base, void* memory, ULONG size) { base->IUtility->ClearMem(base->IUtility, memory, size); }

void CopyMem(TunavoxBase* base, const void* source, void* destination, ULONG size) {
    Exec(base)->CopyMem(Exec(base), source, destination, size);
}

Task* FindTask(TunavoxBase* base, CONST_STRPTR name) { return Exec(base)->FindTask(Exec(base), name); }
BYTE AllocSignal(TunavoxBase* base, BYTE signalNumber) { return Exec(base)->AllocSignal(Exec(base), signalNumber); }
void FreeSignal(TunavoxBase* base, BYTE signalNumber) { Exec(base)->FreeSignal(Exec(base), signalNumber); }
// Only the bits in signalMask change, and the previous signals are returned. Zero for both
// arguments reads the signals without altering them.
ULONG SetSignal(TunavoxBase* base, ULONG newSignals, ULONG signalMask) {
    return Exec(base)->SetSignal(Exec(base), newSignals, signalMask);
}
// Returns the signals of the mask that arrived and clears them, so the caller must act on every
// bit it gets back.
ULONG Wait(TunavoxBase* base, ULONG signalMask) { return Exec(base)->Wait(Exec(base), signalMask); }

void PutMsg(TunavoxBase* base, MsgPort* port, Message* message) { Exec(base)->PutMsg(Exec(base), port, message); }
// Does not wait: an empty port gives null.
Message* GetMsg(TunavoxBase* base, MsgPort* port) { return Exec(base)->GetMsg(Exec(base), port); }
void ReplyMsg(TunavoxBase* base, Message* message) { Exec(base)->ReplyMsg(Exec(base), message); }
Message* WaitPort(TunavoxBase* base, MsgPort* port) { return Exec(base)->WaitPort(Exec(base), port); }

void ObtainSemaphore(TunavoxBase* base, SignalSemaphore* semaphore) {
    Exec(base)->ObtainSemaphore(Exec(base), semaphore);
}
// Several tasks may hold the shared lock together, while an exclusive holder keeps them out. Both
// kinds end with ReleaseSemaphore, once for each obtain.
void ObtainSemaphoreShared(TunavoxBase* base, SignalSemaphore* semaphore) {
    Exec(base)->ObtainSemaphoreShared(Exec(base), semaphore);
}
void ReleaseSemaphore(TunavoxBase* base, SignalSemaphore* semaphore) {
    Exec(base)->ReleaseSemaphore(Exec(base), semaphore);
}
// Calls nest, so each needs its own Permit. Waiting inside the pair lets other tasks run until the
// wait ends.
void Forbid(TunavoxBase* base) { Exec(base)->Forbid(Exec(base)); }
void Permit(TunavoxBase* base) { Exec(base)->Permit(Exec(base)); }

// Exec's list calls take full lists and nodes; a minimal list and node have
// the same links at the same places.
void AddTail(TunavoxBase* base, MinList* list, MinNode* node) {
    Exec(base)->AddTail(Exec(base), reinterpret_cast<List*>(list), reinterpret_cast<Node*>(node));
}
// The cast selects the Node overload below; without it this function would call itself without
// end.
void Remove(TunavoxBase* base, MinNode* node) { Remove(base, reinterpret_cast<Node*>(node)); }
void Remove(TunavoxBase* base, Node* node) { Exec(base)->Remove(Exec(base), node); }
// Exec's GetHead itself answers null for an empty list, so no link test is needed here.
MinNode* GetHead(TunavoxBase* base, MinList* list) {
    return reinterpret_cast<MinNode*>(Exec(base)->GetHead(Exec(base), reinterpret_cast<List*>(list)));
}
MinNode* GetSucc(TunavoxBase* base, MinNode* node) {
    return reinterpret_cast<MinNode*>(Exec(base)->GetSucc(Exec(base), reinterpret_cast<Node*>(node)));
}

// Zero means the device opened; any other value is an error, and the request must then not be used
// for I/O.
BYTE OpenDevice(TunavoxBase* base, CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags) {
    return Exec(base)->OpenDevice(Exec(base), name, unit, request, flags);
}
void CloseDevice(TunavoxBase* base, IORequest* request) { Exec(base)->CloseDevice(Exec(base), request); }
// Sends the request and returns only when it is finished, giving its error code. SendIO returns
// earlier and needs a later WaitIO.
BYTE DoIO(TunavoxBase* base, IORequest* request) { return Exec(base)->DoIO(Exec(base), request); }
void SendIO(TunavoxBase* base, IORequest* request) { Exec(base)->SendIO(Exec(base), request); }
BYTE WaitIO(TunavoxBase* base, IORequest* request) { return Exec(base)->WaitIO(Exec(base), request); }
IORequest* CheckIO(TunavoxBase* base, IORequest* request) { return Exec(base)->CheckIO(Exec(base), request); }
void AbortIO(TunavoxBase* base, IORequest* request) { Exec(base)->AbortIO(Exec(base), request); }

// Goes through IDOS, so the dos interface must be in the base before a process can be started.
Process* CreateNewProc(TunavoxBase* base, const TagItem* tags) { return base->IDOS->CreateNewProc(base->IDOS, tags); }
MsgPort* ProcessPort(TunavoxBase*, Process* process) { return &process->pr_MsgPort; }

Library* OpenLibrary(TunavoxBase* base, CONST_STRPTR name, ULONG version) {
    return Exec(base)->OpenLibrary(Exec(base), name, version);
}
void CloseLibrary(TunavoxBase* base, Library* library) { Exec(base)->CloseLibrary(Exec(base), library); }
// The closing nullptr passes no tag list.
Interface* GetInterface(TunavoxBase* base, Library* library, CONST_STRPTR name, ULONG version) {
    return Exec(base)->GetInterface(Exec(base), library, name, version, nullptr);
}
// An interface has to be dropped before the library it came from is closed.
void DropInterface(TunavoxBase* base, Interface* interface) { Exec(base)->DropInterface(Exec(base), interface); }
void DeleteLibrary(TunavoxBase* base, Library* library) { Exec(base)->DeleteLibrary(Exec(base), library); }

APTR AllocSysObject(TunavoxBase* base, ULONG type, const TagItem* tags) {
    return Exec(base)->AllocSysObject(Exec(base), type, tags);
}
// The type must be the one given to AllocSysObject, since it tells exec how to dismantle the
// object.
void FreeSysObject(TunavoxBase* base, ULONG type, APTR object) { Exec(base)->FreeSysObject(Exec(base), type, object); }
// Calls the variant that takes a tag array instead of variable arguments. Release the block with
// FreeVec, which needs no size.
APTR AllocVecTags(TunavoxBase* base, ULONG size, const TagItem* tags) {
    return Exec(base)->AllocVecTagList(Exec(base), size, tags);
}
void FreeVec(TunavoxBase* base, APTR memory) { Exec(base)->FreeVec(Exec(base), memory); }

void MutexObtain(TunavoxBase* base, Mutex* mutex) { Exec(base)->MutexObtain(Exec(base), mutex); }
void MutexRelease(TunavoxBase* base, Mutex* mutex) { Exec(base)->MutexRelease(Exec(base), mutex); }

Message* TakeStartupMessage(ExecBase* sysBase) {
    // Exec's interface is taken from sysBase because the wrappers above need a library base, which
    // this process does not have yet.
    auto* iexec = static_cast<ExecIFace*>(sysBase->MainInterface);
    auto* self = reinterpret_cast<Process*>(iexec->FindTask(iexec, nullptr));
    // Waiting first ensures that GetMsg finds a message; WaitPort alone would leave it queued.
    iexec->WaitPort(iexec, &self->pr_MsgPort);
    return iexec->GetMsg(iexec, &self->pr_MsgPort);
}

// The name must match the MIT_Name tag the interface was created with, here the one in
// managerTags.
Interface* ManagerInterface(TunavoxBase* base) { return FindLibraryInterface(&base->LibNode, "__library"); }

Interface* MainInterface(TunavoxBase* base) { return FindLibraryInterface(&base->LibNode, "main"); }

// Null can mean no interface, an index past the method table, or an empty entry such as the main
// interface's Expunge and Clone.
APTR InterfaceMethod(Interface* interface, unsigned index) {
    if (!interface) return nullptr;
    const std::size_t methodBytes = interface->Data.PositiveSize;
    // Compares the end of the wanted entry with the table's size in bytes. With 4-byte pointers
    // and a size of 16, index 3 ends at 16 and passes, while index 4 ends at 20 and gives null.
    if ((index + 1) * sizeof(APTR) > methodBytes) return nullptr;
    APTR method = nullptr;
    // Methods sit one pointer apart from INTERFACE_METHODS_OFFSET on, so with 4-byte pointers
    // index 2 is read 8 bytes past it. Copying the bytes avoids reading the entry through a
    // mismatched pointer type.
    std::memcpy(&method, reinterpret_cast<const UBYTE*>(interface) + INTERFACE_METHODS_OFFSET + index * sizeof(APTR),
                sizeof method);
    return method;
}

bool SystemReportsAltivec() {
    // Zero beforehand, so an answer that is never stored counts as no AltiVec.
    ULONG hasAltivec = 0;
    NewGetSystemAttrs(&hasAltivec, sizeof hasAltivec, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    return hasAltivec != 0;
}

const EmulRegisters& CallerRegisters() { return *MyEmulHandle(); }
// The leading :: calls the system's function; without it the wrapper would call itself.
ULONG GuestAddress(const void* pointer) { return ::GuestAddress(pointer); }
void* HostAddress(ULONG guestAddress) { return ::HostAddress(guestAddress); }

}  // namespace platform
