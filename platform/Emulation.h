// The 68k emulation as library code sees it: the register file that carries
// an emulated call's arguments, and guest addresses in its registers.
#pragma once

#include "platform/Records.h"
#include "system/exec/Emulation.h"

namespace platform {

using EmulRegisters = exec::EmulRegisters;

// The calling task's register file (MorphOS entries read their arguments
// from it).
const EmulRegisters& CallerRegisters();
// The pointer behind a guest address in a register; 0 gives null.
void* HostAddress(ULONG guestAddress);

}  // namespace platform
