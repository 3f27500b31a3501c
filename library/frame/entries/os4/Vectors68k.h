// The AmigaOS 4 jump table for emulated 68k callers: emulator traps into
// native routines that take the 68k register file.
#pragma once

#include "frame/base/TunavoxBase.h"
#include "platform/Emulation.h"
#include "platform/os4/Interfaces.h"
#include "tunavox/Functions.h"

#include <array>

// Open, Close, Expunge, Reserved, then the functions from CDEject up to
// CDInfo: CDPlayAddr has no 68k entry in this build.
inline constexpr unsigned k68kFunctionCount = tunavox::IndexOf(tunavox::Slot::CDPlayAddr);
inline constexpr unsigned k68kEntryCount = tunavox::kLibraryEntries + k68kFunctionCount;
static_assert(k68kEntryCount == 16);

// The 16 entries, then the end marker.
extern const std::array<APTR, k68kEntryCount + 1> VecTable68K;

// The library routines behind the first four entries.
ULONG Open68k(EmulHandle* registers);
ULONG Close68k(EmulHandle* registers);
ULONG Expunge68k(EmulHandle* registers);
ULONG Reserved68k(EmulHandle* registers);
