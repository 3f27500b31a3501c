// The exec base and exec's main interface: every method is a thin call into
// the exec functions.
#include "system/exec/ExecInterface.h"

namespace exec {
namespace {

// The version lib_Version starts with, and the one SetExecVersion(0) goes back to.
constexpr UWORD kExecVersion = 53;

// Declared ahead of its definition because the two records point at each other:
// execBase.MainInterface holds this address, and the interface's LibBase points back to the base.
extern ExecIFace execInterface;

// constinit makes the compiler reject any initialiser that would have to run at startup, so code
// in another file's static initialisers can already use the base. The trailing empty braces are
// ThisTask, whose stored pointer stays null because reading the field calls FindTask instead. The
// name is a string literal behind a const_cast, so nothing may write through ln_Name.
constinit SystemExecBase execBase{
    ExecBase{.LibNode = {.lib_Node = {.ln_Succ = nullptr,
                                      .ln_Pred = nullptr,
                                      .ln_Type = NT_LIBRARY,
                                      .ln_Pri = 0,
                                      .ln_Name = const_cast<char*>("exec.library")},
                         .lib_Version = kExecVersion},
             .MainInterface = &execInterface},
    {},
};

// Entries must stand in the order in which ExecIFace declares its members, as C++ requires of
// designated initialisers. The lambdas capture nothing, so they convert to plain function
// pointers, and the names they call resolve to the functions of namespace exec, not to the members
// being set. PositiveSize is the length of the method table in bytes, from which InterfaceMethod
// works out how many slots exist. Obtain and Release are plain, unlocked counting, so GetInterface
// and DropInterface call them between Forbid and Permit. A count of zero frees nothing, as the
// table is static.
constinit ExecIFace execInterface{
    .Data = {.Link = {.ln_Succ = nullptr,
                      .ln_Pred = nullptr,
                      .ln_Type = NT_UNKNOWN,
                      .ln_Pri = 0,
                      .ln_Name = const_cast<char*>("main")},
             .LibBase = &execBase.LibNode,
             .RefCount = 0,
             .Version = 1,
             .PositiveSize = sizeof(ExecIFace) - INTERFACE_METHODS_OFFSET},
    .Obtain = [](ExecIFace* self) { return ++self->Data.RefCount; },
    .Release = [](ExecIFace* self) { return --self->Data.RefCount; },
    .Expunge = nullptr,
    .Clone = nullptr,
    .OpenLibrary = [](ExecIFace*, CONST_STRPTR name, ULONG version) { return OpenLibrary(name, version); },
    .CloseLibrary = [](ExecIFace*, Library* library) { CloseLibrary(library); },
    .GetInterface = [](ExecIFace*, Library* library, CONST_STRPTR name, ULONG version,
                       const TagItem* tags) { return GetInterface(library, name, version, tags); },
    .DropInterface = [](ExecIFace*, Interface* interface) { DropInterface(interface); },
    .DeleteLibrary = [](ExecIFace*, Library* library) { DeleteLibrary(library); },
    .AddTail = [](ExecIFace*, List* list, Node* node) { AddTail(list, node); },
    .Remove = [](ExecIFace*, Node* node) { Remove(node); },
    .RemHead = [](ExecIFace*, List* list) { return RemHead(list); },
    .GetHead = [](ExecIFace*, List* list) { return GetHead(list); },
    .GetSucc = [](ExecIFace*, Node* node) { return GetSucc(node); },
    .AllocVecTagList = [](ExecIFace*, ULONG size, const TagItem* tags) { return AllocVecTags(size, tags); },
    .FreeVec = [](ExecIFace*, APTR memory) { FreeVec(memory); },
    .AllocSysObject = [](ExecIFace*, ULONG type, const TagItem* tags) { return AllocSysObject(type, tags); },
    .FreeSysObject = [](ExecIFace*, ULONG type, APTR object) { FreeSysObject(type, object); },
    .CopyMem = [](ExecIFace*, CONST_APTR source, APTR destination, ULONG size) { CopyMem(source, destination, size); },
    .ObtainSemaphore = [](ExecIFace*, SignalSemaphore* semaphore) { ObtainSemaphore(semaphore); },
    .ObtainSemaphoreShared = [](ExecIFace*, SignalSemaphore* semaphore) { ObtainSemaphoreShared(semaphore); },
    .ReleaseSemaphore = [](ExecIFace*, SignalSemaphore* semaphore) { ReleaseSemaphore(semaphore); },
    .MutexObtain = [](ExecIFace*, Mutex* mutex) { MutexObtain(mutex); },
    .MutexRelease = [](ExecIFace*, Mutex* mutex) { MutexRelease(mutex); },
    .Forbid = [](ExecIFace*) { Forbid(); },
    .Permit = [](ExecIFace*) { Permit(); },
    .FindTask = [](ExecIFace*, CONST_STRPTR name) { return FindTask(name); },
    .AllocSignal = [](ExecIFace*, BYTE signalNumber) { return AllocSignal(signalNumber); },
    .FreeSignal = [](ExecIFace*, BYTE signalNumber) { FreeSignal(signalNumber); },
    .SetSignal = [](ExecIFace*, ULONG newSignals, ULONG mask) { return SetSignal(newSignals, mask); },
    .Wait = [](ExecIFace*, ULONG mask) { return Wait(mask); },
    .Signal = [](ExecIFace*, Task* task, ULONG signals) { Signal(task, signals); },
    .PutMsg = [](ExecIFace*, MsgPort* port, Message* message) { PutMsg(port, message); },
    .GetMsg = [](ExecIFace*, MsgPort* port) { return GetMsg(port); },
    .ReplyMsg = [](ExecIFace*, Message* message) { ReplyMsg(message); },
    .WaitPort = [](ExecIFace*, MsgPort* port) { return WaitPort(port); },
    .OpenDevice = [](ExecIFace*, CONST_STRPTR name, ULONG unit, IORequest* request,
                     ULONG flags) { return OpenDevice(name, unit, request, flags); },
    .CloseDevice = [](ExecIFace*, IORequest* request) { CloseDevice(request); },
    .DoIO = [](ExecIFace*, IORequest* request) { return DoIO(request); },
    .SendIO = [](ExecIFace*, IORequest* request) { SendIO(request); },
    .WaitIO = [](ExecIFace*, IORequest* request) { return WaitIO(request); },
    .CheckIO = [](ExecIFace*, IORequest* request) { return CheckIO(request); },
    .AbortIO = [](ExecIFace*, IORequest* request) { AbortIO(request); },
};

}  // namespace

// Returns the same static object on each call, so the caller must not free it.
// FindLibraryInterface recognises exec by comparing a library pointer with the address of this
// object's LibNode.
SystemExecBase* SysBase() { return &execBase; }
// Hands out the interface without touching RefCount, unlike GetInterface, so there is nothing to
// drop afterwards.
ExecIFace* IExec() { return &execInterface; }

// SetExecVersion(50) makes the base report 50, and SetExecVersion(0) makes it report 53 again.
// Only the library version changes: the main interface keeps its own Version of 1, which is what
// GetInterface compares.
void SetExecVersion(UWORD version) { execBase.LibNode.lib_Version = version ? version : kExecVersion; }

}  // namespace exec
