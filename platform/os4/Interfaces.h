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

}  // namespace platform
