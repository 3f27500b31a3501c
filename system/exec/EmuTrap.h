// A 68k jump-table entry that traps into a native routine: the emulator runs
// Function with the emulated register file when a 68k caller jumps here.
#pragma once

#include "system/exec/Emulation.h"

namespace exec {
// Calls a 68k table entry as the emulator would: the register file as its
// only parameter, the result in D0.
inline ULONG CallEmuTrap(const EmuTrap* trap, EmulHandle* registers) {
    registers->Dn[0] = trap->Function(registers);
    return registers->Dn[0];
}
}  // namespace exec
