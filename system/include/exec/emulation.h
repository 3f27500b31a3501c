/* The 68k emulation: the register file through which emulated callers, and
 * all callers of a MorphOS library's function table, hand over arguments,
 * and the trap record a 68k vector uses to reach a native routine. A
 * register holds 32 bits; an address register holds a guest address. */
#pragma once

#include <exec/types.h>

struct EmulHandle {
    ULONG Dn[8]; /* D0-D7 */
    ULONG An[8]; /* A0-A7 */
};

SYSTEM_RECORDS_BEGIN
/* A 68k jump-table entry that traps into a native routine: the emulator runs
 * Function with the emulated register file when a 68k caller jumps here; the
 * result goes to D0. */
struct EmuTrap {
    ULONG Instruction; /* TRAPINST */
    UWORD Type;        /* TRAPTYPE */
    ULONG (*Function)(struct EmulHandle* registers);
    UWORD Pad; /* aligns the next record */
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(EmuTrap, 12);

#define TRAPINST 0x4EF80000u
#define TRAPTYPE 4
