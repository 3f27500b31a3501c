// The MorphOS builds reach exec and dos through two library-wide bases that
// LibInit sets, and the emulated register file that carries every call's
// arguments.
#pragma once

#include "platform/Records.h"

extern ExecBase* SysBase;
extern Library* DOSBase;

struct TunavoxBase;

namespace platform {

// The library base in A6 of the calling task's register file.
TunavoxBase* BaseFromRegisters();

void InitSemaphore(TunavoxBase* base, SignalSemaphore* semaphore);
Library* OpenLibrary(TunavoxBase* base, CONST_STRPTR name, ULONG version);
void CloseLibrary(TunavoxBase* base, Library* library);
APTR AllocMem(TunavoxBase* base, ULONG size, ULONG requirements);
// Memory whose first byte is aligned to alignment; freed with FreeMem.
APTR AllocMemAligned(TunavoxBase* base, ULONG size, ULONG requirements, ULONG alignment);
void FreeMem(TunavoxBase* base, APTR memory, ULONG size);
// The running task as exec keeps it (ThisTask).
Task* ThisTask(TunavoxBase* base);

// A new process waits for its start-up message on its own port; it has no
// library base before that message brings one.
Message* TakeStartupMessage();

}  // namespace platform
