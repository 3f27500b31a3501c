// The exec library as callers reach it: the AmigaOS 4 way through the
// interface IExec (methods take the interface first), the MorphOS way
// through the base SysBase. Both lead to the functions of the exec headers.
#pragma once

#include "system/exec/FaultInjection.h"
#include "system/exec/Memory.h"
#include "system/exec/SysObjects.h"
#include "system/exec/SystemAttributes.h"

namespace exec {

// ExecBase's ThisTask: where a one-processor exec keeps the running task.
// Host threads run at once, so the field reads as the calling task on each
// of them (what FindTask(NULL) answers), as a Task pointer or through ->.
// It cannot be written.
class ThisTaskField {
public:
    operator Task*() const { return FindTask(nullptr); }
    Task* operator->() const { return FindTask(nullptr); }
    ThisTaskField& operator=(const ThisTaskField&) = delete;

private:
    [[maybe_unused]] Task* pointerSized_ = nullptr;  // keeps the record's layout
};

SYSTEM_RECORDS_BEGIN
struct ExecBase {
    Library LibNode;
    ThisTaskField ThisTask;  // the calling task
};
SYSTEM_RECORDS_END

struct ExecIFace {
    InterfaceData Data;
    ULONG (*Obtain)(ExecIFace* self);
    ULONG (*Release)(ExecIFace* self);
    void (*Expunge)(ExecIFace* self);
    Interface* (*Clone)(ExecIFace* self);
    // Libraries and interfaces.
    Library* (*OpenLibrary)(ExecIFace* self, CONST_STRPTR name, ULONG version);
    void (*CloseLibrary)(ExecIFace* self, Library* library);
    Interface* (*GetInterface)(ExecIFace* self, Library* library, CONST_STRPTR name, ULONG version,
                               const TagItem* tags);
    void (*DropInterface)(ExecIFace* self, Interface* interface);
    void (*DeleteLibrary)(ExecIFace* self, Library* library);
    // Lists.
    void (*AddTail)(ExecIFace* self, List* list, Node* node);
    void (*Remove)(ExecIFace* self, Node* node);
    Node* (*RemHead)(ExecIFace* self, List* list);
    Node* (*GetHead)(ExecIFace* self, List* list);
    Node* (*GetSucc)(ExecIFace* self, Node* node);
    // Memory and system objects.
    APTR (*AllocVecTagList)(ExecIFace* self, ULONG size, const TagItem* tags);
    void (*FreeVec)(ExecIFace* self, APTR memory);
    APTR (*AllocSysObject)(ExecIFace* self, ULONG type, const TagItem* tags);
    void (*FreeSysObject)(ExecIFace* self, ULONG type, APTR object);
    void (*CopyMem)(ExecIFace* self, CONST_APTR source, APTR destination, ULONG size);
    // Locks.
    void (*ObtainSemaphore)(ExecIFace* self, SignalSemaphore* semaphore);
    void (*ObtainSemaphoreShared)(ExecIFace* self, SignalSemaphore* semaphore);
    void (*ReleaseSemaphore)(ExecIFace* self, SignalSemaphore* semaphore);
    void (*MutexObtain)(ExecIFace* self, Mutex* mutex);
    void (*MutexRelease)(ExecIFace* self, Mutex* mutex);
    void (*Forbid)(ExecIFace* self);
    void (*Permit)(ExecIFace* self);
    // Tasks, signals and messages.
    Task* (*FindTask)(ExecIFace* self, CONST_STRPTR name);
    BYTE (*AllocSignal)(ExecIFace* self, BYTE signalNumber);
    void (*FreeSignal)(ExecIFace* self, BYTE signalNumber);
    ULONG (*SetSignal)(ExecIFace* self, ULONG newSignals, ULONG mask);
    ULONG (*Wait)(ExecIFace* self, ULONG mask);
    void (*Signal)(ExecIFace* self, Task* task, ULONG signals);
    void (*PutMsg)(ExecIFace* self, MsgPort* port, Message* message);
    Message* (*GetMsg)(ExecIFace* self, MsgPort* port);
    void (*ReplyMsg)(ExecIFace* self, Message* message);
    Message* (*WaitPort)(ExecIFace* self, MsgPort* port);
    // Devices.
    BYTE (*OpenDevice)(ExecIFace* self, CONST_STRPTR name, ULONG unit, IORequest* request, ULONG flags);
    void (*CloseDevice)(ExecIFace* self, IORequest* request);
    BYTE (*DoIO)(ExecIFace* self, IORequest* request);
    void (*SendIO)(ExecIFace* self, IORequest* request);
    BYTE (*WaitIO)(ExecIFace* self, IORequest* request);
    IORequest* (*CheckIO)(ExecIFace* self, IORequest* request);
    void (*AbortIO)(ExecIFace* self, IORequest* request);
};

// The system's exec base and its main interface.
ExecBase* SysBase();
ExecIFace* IExec();

// Test control: the version exec reports in lib_Version (0 restores it).
void SetExecVersion(UWORD version);

}  // namespace exec

// The exec base is declared in exec (where the dos and library headers meet
// it) and known by its plain name to callers of the exec interface.
using ExecBase = exec::ExecBase;
