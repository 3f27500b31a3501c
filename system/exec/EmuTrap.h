// A 68k jump-table entry that traps into a native routine: the emulator runs
// Function with the emulated register file when a 68k caller jumps here.
#pragma once

#include "system/exec/Emulation.h"

SYSTEM_RECORDS_BEGIN
struct EmuTrap {
    ULONG Instruction;  // TRAPINST
    UWORD Type;         // TRAPTYPE: the result goes to D0
    ULONG (*Function)(exec::EmulRegisters* registers);
    UWORD Pad;  // aligns the next record
};
SYSTEM_RECORDS_END

static_assert(!kThirtyTwoBitHost || sizeof(EmuTrap) == 12);

inline constexpr ULONG TRAPINST = 0x4EF80000u;
inline constexpr UWORD TRAPTYPE = 4;

namespace exec {
// Calls a 68k table entry as the emulator would: the register file as its
// only parameter, the result in D0.
inline ULONG CallEmuTrap(const EmuTrap* trap, EmulRegisters* registers) {
    registers->d[0] = trap->Function(registers);
    return registers->d[0];
}
}  // namespace exec
