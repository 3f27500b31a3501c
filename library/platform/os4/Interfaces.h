// The AmigaOS 4 interfaces the library calls through: exec's, dos's and
// utility's "main" interfaces, and the 68k emulation's records.
#pragma once

#include "platform/Records.h"
#include "system/dos/DosInterface.h"
#include "system/exec/EmuTrap.h"
#include "system/exec/ExecInterface.h"
#include "system/utility/UtilityInterface.h"

struct TunavoxBase;

namespace platform {

// The library's manager interface, as the system keeps it with the base.
Interface* ManagerInterface(TunavoxBase* base);
// The library's main interface, kept with the base in the same way.
Interface* MainInterface(TunavoxBase* base);
// Method `index` of an interface (Obtain is 0), or null.
APTR InterfaceMethod(Interface* interface, unsigned index);

// System objects and memory.
APTR AllocSysObject(TunavoxBase* base, ULONG type, const TagItem* tags);
void FreeSysObject(TunavoxBase* base, ULONG type, APTR object);
APTR AllocVecTags(TunavoxBase* base, ULONG size, const TagItem* tags);
void FreeVec(TunavoxBase* base, APTR memory);

void MutexObtain(TunavoxBase* base, Mutex* mutex);
void MutexRelease(TunavoxBase* base, Mutex* mutex);

// A new process has no library base until its start-up message brings one:
// it waits for that message on its own port through the exec interface of
// the exec base it was started with.
Message* TakeStartupMessage(ExecBase* sysBase);

}  // namespace platform
