// Memory the system takes for its own records (library bases, interfaces,
// system objects, device records). It is counted in BytesInUse like every
// other allocation but is never failed by fault injection: the calls that
// callers make (AllocSysObject, ...) consult the faults once themselves.
#pragma once

#include "system/exec/Types.h"

namespace exec {

// A block of byteSize bytes, cleared; its start aligned to alignment (a power
// of two, 0 for the default). Never null: running out is fatal.
APTR AllocSystemMemory(ULONG byteSize, ULONG alignment = 0);
void FreeSystemMemory(APTR memory, ULONG byteSize);  // accepts null
// The same, for a block that its owner gives back with FreeMem (the block
// of an auto-init library, which the library frees itself).
APTR AllocMemForOwner(ULONG byteSize, ULONG alignment = 0);

// Prints what went wrong and ends the program: for misuse of the system
// that a real exec would answer with memory corruption.
[[noreturn]] void SystemFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace exec
