// The AmigaOS 4 half of the platform: every call goes through the
// interfaces kept in the library base.
#include "platform/Platform.h"

#include "frame/TunavoxBase.h"
#include "system/exec/LibraryInterfaces.h"

namespace platform {

void ClearMem(TunavoxBase* base, void* memory, ULONG size) {
    base->IUtility->ClearMem(base->IUtility, memory, size);
}

void CopyMem(TunavoxBase* base, const void* source, void* destination, ULONG size) {
    base->IExec->CopyMem(base->IExec, source, destination, size);
}

BYTE DoIO(TunavoxBase* base, IORequest* request) { return base->IExec->DoIO(base->IExec, request); }

Interface* ManagerInterface(TunavoxBase* base) {
    return exec::FindLibraryInterface(&base->LibNode, "__library");
}

Interface* MainInterface(TunavoxBase* base) { return exec::FindLibraryInterface(&base->LibNode, "main"); }

APTR InterfaceMethod(Interface* interface, unsigned index) { return exec::InterfaceMethod(interface, index); }

}  // namespace platform
