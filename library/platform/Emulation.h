// The 68k emulation as library code sees it: the register file that carries
// an emulated call's arguments. Guest addresses in its registers become
// pointers with platform::HostAddress.
#pragma once

#include "platform/Platform.h"

#include <exec/emulation.h>

namespace platform {

using EmulRegisters = EmulHandle;

// The calling task's register file (MorphOS entries read their arguments
// from it).
const EmulRegisters& CallerRegisters();

}  // namespace platform
