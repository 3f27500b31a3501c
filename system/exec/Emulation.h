// The emulated 68k register file through which 68k callers, and all callers
// of a MorphOS library's function table, hand arguments to native routines.
// A register holds 32 bits; on a 64-bit host an address register holds a
// guest address that HostAddress turns back into a pointer (on a 32-bit
// host the two are the same).
#pragma once

#include "system/exec/Types.h"

#include <exec/emulation.h>

namespace exec {

// The register file of the calling task.
EmulHandle* MyEmulHandle();

// Maps a host pointer to a 32-bit guest address and back; null maps to 0.
// Thread-safe; a pointer keeps its guest address for the program's life.
// HostAddress of a value that was never handed out is fatal (64-bit host).
ULONG GuestAddress(const void* pointer);
void* HostAddress(ULONG guestAddress);
template <typename T> T* HostPointer(ULONG guestAddress) { return static_cast<T*>(HostAddress(guestAddress)); }

// A routine without parameters of its own, reading the register file.
using NativeEntry = ULONG (*)();
// Loads the calling task's register file, calls the routine and returns its
// result (the caller's D0). The register file is put back as it was, so
// calls nest.
ULONG CallWithRegisters(NativeEntry entry, const EmulHandle& registers);

}  // namespace exec
