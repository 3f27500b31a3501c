// The AmigaOS 4 jump table for emulated 68k callers: emulator traps into
// native routines that take the 68k register file.
#pragma once

#include "frame/TunavoxBase.h"
#include "platform/os4/Interfaces.h"

// 16 entries (Open, Close, Expunge, Reserved, then the API functions up to
// CDInfo), then the end marker.
extern const APTR VecTable68K[];

// The library routines behind the first four entries.
ULONG Open68k(exec::EmulRegisters* registers);
ULONG Close68k(exec::EmulRegisters* registers);
ULONG Expunge68k(exec::EmulRegisters* registers);
ULONG Reserved68k(exec::EmulRegisters* registers);
