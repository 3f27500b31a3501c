// The door from library code to the system. Every routine takes the library
// base first: the AmigaOS 4 half calls through the interfaces kept in the
// base, the MorphOS half through the library-wide SysBase and DOSBase.
#pragma once

#include "platform/Records.h"

struct TunavoxBase;

namespace platform {

// Memory fill and copy as the build does them (AmigaOS 4: utility's
// ClearMem and exec's CopyMem; MorphOS: a plain fill and exec's CopyMem).
void ClearMem(TunavoxBase* base, void* memory, ULONG size);
void CopyMem(TunavoxBase* base, const void* source, void* destination, ULONG size);

// Device I/O.
BYTE DoIO(TunavoxBase* base, IORequest* request);

}  // namespace platform
