// The MorphOS half of the platform: exec and dos through SysBase and DOSBase.
#include "platform/Platform.h"

#include "frame/base/TunavoxBase.h"

#include <cstring>

namespace platform {

void ClearMem(TunavoxBase*, void* memory, ULONG size) { std::memset(memory, 0, size); }

void CopyMem(TunavoxBase*, const void* source, void* destination, ULONG size) {
    exec::CopyMem(source, destination, size);
}

Task* FindTask(TunavoxBase*, CONST_STRPTR name) { return exec::FindTask(name); }
BYTE AllocSignal(TunavoxBase*, BYTE signalNumber) { return exec::AllocSignal(signalNumber); }
void FreeSignal(TunavoxBase*, BYTE signalNumber) { exec::FreeSignal(signalNumber); }
ULONG SetSignal(TunavoxBase*, ULONG newSignals, ULONG signalMask) { return exec::SetSignal(newSignals, signalMask); }
ULONG Wait(TunavoxBase*, ULONG signalMask) { return exec::Wait(signalMask); }

void PutMsg(TunavoxBase*, MsgPort* port, Message* message) { exec::PutMsg(port, message); }
Message* GetMsg(TunavoxBase*, MsgPort* port) { return exec::GetMsg(port); }
void ReplyMsg(TunavoxBase*, Message* message) { exec::ReplyMsg(message); }
Message* WaitPort(TunavoxBase*, MsgPort* port) { return exec::WaitPort(port); }

void ObtainSemaphore(TunavoxBase*, SignalSemaphore* semaphore) { exec::ObtainSemaphore(semaphore); }
void ObtainSemaphoreShared(TunavoxBase*, SignalSemaphore* semaphore) { exec::ObtainSemaphoreShared(semaphore); }
void ReleaseSemaphore(TunavoxBase*, SignalSemaphore* semaphore) { exec::ReleaseSemaphore(semaphore); }
void Forbid(TunavoxBase*) { exec::Forbid(); }
void Permit(TunavoxBase*) { exec::Permit(); }

void AddTail(TunavoxBase*, MinList* list, MinNode* node) { exec::AddTail(list, node); }
void Remove(TunavoxBase*, MinNode* node) { exec::Remove(node); }
MinNode* GetHead(TunavoxBase*, MinList* list) { return exec::GetHead(list); }
MinNode* GetSucc(TunavoxBase*, MinNode* node) { return exec::GetSucc(node); }

BYTE OpenDevice(TunavoxBase*, CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags) {
    return exec::OpenDevice(name, unit, request, flags);
}
void CloseDevice(TunavoxBase*, IORequest* request) { exec::CloseDevice(request); }
BYTE DoIO(TunavoxBase*, IORequest* request) { return exec::DoIO(request); }
void SendIO(TunavoxBase*, IORequest* request) { exec::SendIO(request); }
BYTE WaitIO(TunavoxBase*, IORequest* request) { return exec::WaitIO(request); }
IORequest* CheckIO(TunavoxBase*, IORequest* request) { return exec::CheckIO(request); }
void AbortIO(TunavoxBase*, IORequest* request) { exec::AbortIO(request); }

Process* CreateNewProc(TunavoxBase*, const TagItem* tags) { return dos::CreateNewProc(tags); }
MsgPort* ProcessPort(TunavoxBase*, Process* process) { return &process->pr_MsgPort; }

TunavoxBase* BaseFromRegisters() { return exec::HostPointer<TunavoxBase>(exec::EmulHandle()->a[6]); }
ULONG GuestAddress(const void* pointer) { return exec::GuestAddress(pointer); }
void* HostAddress(ULONG guestAddress) { return exec::HostAddress(guestAddress); }

void InitSemaphore(TunavoxBase*, SignalSemaphore* semaphore) { exec::InitSemaphore(semaphore); }
Library* OpenLibrary(TunavoxBase*, CONST_STRPTR name, ULONG version) { return exec::OpenLibrary(name, version); }
void CloseLibrary(TunavoxBase*, Library* library) { exec::CloseLibrary(library); }
void Remove(TunavoxBase*, Node* node) { exec::Remove(node); }
APTR AllocMem(TunavoxBase*, ULONG size, ULONG requirements) { return exec::AllocMem(size, requirements); }
APTR AllocMemAligned(TunavoxBase*, ULONG size, ULONG requirements, ULONG alignment) {
    return exec::AllocMemAligned(size, requirements, alignment, 0);
}
void FreeMem(TunavoxBase*, APTR memory, ULONG size) { exec::FreeMem(memory, size); }

// The stand-in's exec base does not keep ThisTask for each host thread, so
// the running task is asked for by name instead.
Task* ThisTask(TunavoxBase*) { return exec::FindTask(nullptr); }

bool ProcessorHasAltivec(TunavoxBase*) {
    ULONG hasAltivec = 0;
    exec::NewGetSystemAttrs(&hasAltivec, sizeof hasAltivec, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    return hasAltivec != 0;
}

Message* TakeStartupMessage() {
    auto* self = reinterpret_cast<Process*>(exec::FindTask(nullptr));
    exec::WaitPort(&self->pr_MsgPort);
    return exec::GetMsg(&self->pr_MsgPort);
}

}  // namespace platform
