/* exec's calls in their plain form, as MorphOS programs and libraries call
 * them (through SysBase). */
#pragma once

#include <exec/io.h>
#include <exec/semaphores.h>
#include <utility/tagitem.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tasks and signals. */
struct Task* FindTask(CONST_STRPTR name);
BYTE AllocSignal(BYTE signalNumber);
void FreeSignal(BYTE signalNumber);
ULONG SetSignal(ULONG newSignals, ULONG signalMask);
ULONG Wait(ULONG signalMask);

/* Messages. */
void PutMsg(struct MsgPort* port, struct Message* message);
struct Message* GetMsg(struct MsgPort* port);
void ReplyMsg(struct Message* message);
struct Message* WaitPort(struct MsgPort* port);

/* Locks. */
void InitSemaphore(struct SignalSemaphore* semaphore);
void ObtainSemaphore(struct SignalSemaphore* semaphore);
void ObtainSemaphoreShared(struct SignalSemaphore* semaphore);
void ReleaseSemaphore(struct SignalSemaphore* semaphore);
void Forbid(void);
void Permit(void);

/* Lists. */
void AddTail(struct List* list, struct Node* node);
void Remove(struct Node* node);

/* Devices. */
BYTE OpenDevice(CONST_STRPTR name, ULONG unit, struct IORequest* request, ULONG flags);
void CloseDevice(struct IORequest* request);
BYTE DoIO(struct IORequest* request);
void SendIO(struct IORequest* request);
BYTE WaitIO(struct IORequest* request);
struct IORequest* CheckIO(struct IORequest* request);
void AbortIO(struct IORequest* request);

/* Libraries. */
struct Library* OpenLibrary(CONST_STRPTR name, ULONG version);
void CloseLibrary(struct Library* library);

/* Memory. AllocMemAligned aligns the first byte of the block to alignment
 * (offset 0); FreeMem frees either kind. */
APTR AllocMem(ULONG size, ULONG requirements);
APTR AllocMemAligned(ULONG size, ULONG requirements, ULONG alignment, ULONG offset);
void FreeMem(APTR memory, ULONG size);
void CopyMem(CONST_APTR source, APTR destination, ULONG size);

/* System attributes (exec/system.h); the bytes written, 0 when unknown. */
ULONG NewGetSystemAttrs(APTR data, ULONG size, ULONG attribute, const struct TagItem* tags);

#ifdef __cplusplus
}
#endif
