// The MorphOS half of the platform: exec and dos through SysBase and DOSBase.
#include "platform/Platform.h"

#include "frame/TunavoxBase.h"

#include <cstring>

namespace platform {

// Needs neither the library base nor SysBase, unlike the exec calls below.
void ClearMem(TunavoxBase*, void* memory, ULONG size) { std::memset(memory, 0, size); }

void CopyMem(TunavoxBase*, const void* source, void* destination, ULONG size) {
    exec::CopyMem(source, destination, size);
}

BYTE DoIO(TunavoxBase*, IORequest* request) { return exec::DoIO(request); }

// A6 holds a 32-bit guest address, so it has to be mapped to a host pointer before use.
TunavoxBase* BaseFromRegisters() { return exec::HostPointer<TunavoxBase>(exec::EmulHandle()->a[6]); }
ULONG GuestAddress(const void* pointer) { return exec::GuestAddress(pointer); }

void InitSemaphore(TunavoxBase*, SignalSemaphore* semaphore) { exec::InitSemaphore(semaphore); }
Library* OpenLibrary(TunavoxBase*, CONST_STRPTR name, ULONG version) { return exec::OpenLibrary(name, version); }
void CloseLibrary(TunavoxBase*, Library* library) { exec::CloseLibrary(library); }
void Remove(TunavoxBase*, Node* node) { exec::Remove(node); }
// The size must be the one the block was allocated with, as exec keeps none for it.
void FreeMem(TunavoxBase*, APTR memory, ULONG size) { exec::FreeMem(memory, size); }

bool ProcessorHasAltivec(TunavoxBase*) {
    // Starts at 0 so that a system which does not know the attribute, and writes nothing, counts
    // as having no AltiVec.
    ULONG hasAltivec = 0;
    exec::NewGetSystemAttrs(&hasAltivec, sizeof hasAltivec, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    return hasAltivec != 0;
}

}  // namespace platform
