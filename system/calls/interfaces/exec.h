/* exec's main interface, as AmigaOS 4 programs and libraries call it: every
 * method takes the interface first. */
#pragma once

#include <exec/execbase.h>
#include <exec/io.h>
#include <exec/semaphores.h>
#include <utility/tagitem.h>

/* The order of the members is the layout of the method table. Counting from Obtain as 0, Clone is
   3 and OpenLibrary 4, so a pointer inserted or moved would make the later calls land on the wrong
   method. */
struct ExecIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct ExecIFace* Self);
    ULONG (*Release)(struct ExecIFace* Self);
    void (*Expunge)(struct ExecIFace* Self);
    struct Interface* (*Clone)(struct ExecIFace* Self);
    /* Libraries and interfaces. */
    struct Library* (*OpenLibrary)(struct ExecIFace* Self, CONST_STRPTR name, ULONG version);
    void (*CloseLibrary)(struct ExecIFace* Self, struct Library* library);
    struct Interface* (*GetInterface)(struct ExecIFace* Self, struct Library* library, CONST_STRPTR name, ULONG version,
                                      const struct TagItem* tags);
    /* Gives back what GetInterface returned, and comes before CloseLibrary on the same library. */
    void (*DropInterface)(struct ExecIFace* Self, struct Interface* interface);
    void (*DeleteLibrary)(struct ExecIFace* Self, struct Library* library);
    /* Lists. */
    void (*AddTail)(struct ExecIFace* Self, struct List* list, struct Node* node);
    /* Works from the node's own links, so the node must really be in a list. */
    void (*Remove)(struct ExecIFace* Self, struct Node* node);
    /* Null when the list is empty, as with GetHead, which leaves the node in place. */
    struct Node* (*RemHead)(struct ExecIFace* Self, struct List* list);
    struct Node* (*GetHead)(struct ExecIFace* Self, struct List* list);
    /* Null after the last node, which ends a walk. Fetch the successor before removing or freeing
       the current node. */
    struct Node* (*GetSucc)(struct ExecIFace* Self, struct Node* node);
    /* Memory and system objects. */
    APTR (*AllocVecTagList)(struct ExecIFace* Self, ULONG size, const struct TagItem* tags);
    void (*FreeVec)(struct ExecIFace* Self, APTR memory);
    APTR (*AllocSysObject)(struct ExecIFace* Self, ULONG type, const struct TagItem* tags);
    /* The type must match the one given to AllocSysObject. */
    void (*FreeSysObject)(struct ExecIFace* Self, ULONG type, APTR object);
    void (*CopyMem)(struct ExecIFace* Self, CONST_APTR source, APTR destination, ULONG size);
    /* Locks. */
    void (*ObtainSemaphore)(struct ExecIFace* Self, struct SignalSemaphore* semaphore);
    void (*ObtainSemaphoreShared)(struct ExecIFace* Self, struct SignalSemaphore* semaphore);
    /* Ends one obtain of either kind, exclusive or shared; each needs its own release. */
    void (*ReleaseSemaphore)(struct ExecIFace* Self, struct SignalSemaphore* semaphore);
    void (*MutexObtain)(struct ExecIFace* Self, struct Mutex* mutex);
    void (*MutexRelease)(struct ExecIFace* Self, struct Mutex* mutex);
    void (*Forbid)(struct ExecIFace* Self);
    /* Forbid nests, so task switching resumes only at the matching last Permit. */
    void (*Permit)(struct ExecIFace* Self);
    /* Tasks, signals and messages. */
    struct Task* (*FindTask)(struct ExecIFace* Self, CONST_STRPTR name);
    /* Passing -1 asks for any free signal; a result of -1 means none was had. */
    BYTE (*AllocSignal)(struct ExecIFace* Self, BYTE signalNumber);
    void (*FreeSignal)(struct ExecIFace* Self, BYTE signalNumber);
    /* Changes only the bits in mask and returns the earlier state: newSignals 0 with mask 4 clears
       bit 2 alone. */
    ULONG (*SetSignal)(struct ExecIFace* Self, ULONG newSignals, ULONG mask);
    ULONG (*Wait)(struct ExecIFace* Self, ULONG mask);
    void (*Signal)(struct ExecIFace* Self, struct Task* task, ULONG signals);
    void (*PutMsg)(struct ExecIFace* Self, struct MsgPort* port, struct Message* message);
    /* Does not wait: null when the port is empty. */
    struct Message* (*GetMsg)(struct ExecIFace* Self, struct MsgPort* port);
    void (*ReplyMsg)(struct ExecIFace* Self, struct Message* message);
    struct Message* (*WaitPort)(struct ExecIFace* Self, struct MsgPort* port);
    /* Devices. */
    BYTE (*OpenDevice)(struct ExecIFace* Self, CONST_STRPTR name, ULONG unit, struct IORequest* request, ULONG flags);
    void (*CloseDevice)(struct ExecIFace* Self, struct IORequest* request);
    BYTE (*DoIO)(struct ExecIFace* Self, struct IORequest* request);
    /* Returns without waiting, so the request and its buffer must stay untouched until WaitIO has
       taken it back. */
    void (*SendIO)(struct ExecIFace* Self, struct IORequest* request);
    BYTE (*WaitIO)(struct ExecIFace* Self, struct IORequest* request);
    /* Null while the request is still in progress. A finished one stays on its reply port until
       WaitIO removes it. */
    struct IORequest* (*CheckIO)(struct ExecIFace* Self, struct IORequest* request);
    /* Only asks for the request to end early; WaitIO must still follow before it is reused or
       freed. */
    void (*AbortIO)(struct ExecIFace* Self, struct IORequest* request);
};
