// The MorphOS builds reach exec and dos through two library-wide bases that
// LibInit sets, and the emulated register file that carries every call's
// arguments.
#pragma once

#include "platform/Records.h"
#include "system/exec/Emulation.h"
#include "system/exec/ExecInterface.h"

extern ExecBase* SysBase;
extern Library* DOSBase;

struct TunavoxBase;

namespace platform {

// The library base in A6 of the calling task's register file.
TunavoxBase* BaseFromRegisters();
ULONG GuestAddress(const void* pointer);

void InitSemaphore(TunavoxBase* base, SignalSemaphore* semaphore);
Library* OpenLibrary(TunavoxBase* base, CONST_STRPTR name, ULONG version);
void CloseLibrary(TunavoxBase* base, Library* library);
void Remove(TunavoxBase* base, Node* node);
void FreeMem(TunavoxBase* base, APTR memory, ULONG size);
// Asks exec whether the processor has AltiVec.
bool ProcessorHasAltivec(TunavoxBase* base);

}  // namespace platform
