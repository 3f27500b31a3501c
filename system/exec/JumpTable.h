// The vectors in front of a library base, through which 68k callers reach
// the library: entry n (counting from 1) sits n * 6 bytes below the base.
// An entry is a 16-bit word and a 32-bit guest address, big-endian as 68k
// memory is:
//   JMP_ABSOLUTE (0x4EF9), address of an EmuTrap record: the 68k jump table
//     of a library created from tags (CLT_Vector68K); the routine gets the
//     register file as its parameter.
//   NATIVE_ROUTINE (0xFF00, the stand-in's own mark), address of a native
//     routine without parameters: a function-table entry of an auto-init
//     library; the routine reads the register file itself.
#pragma once

#include "system/exec/Emulation.h"
#include "system/exec/Libraries.h"

inline constexpr UWORD JMP_ABSOLUTE = 0x4EF9;
inline constexpr UWORD NATIVE_ROUTINE = 0xFF00;

namespace exec {

// Calls the library's vector at vectorOffset (-6 for the first) as a 68k
// caller would: with the given registers, A6 set to the base; returns D0.
ULONG Call68kVector(Library* base, LONG vectorOffset, const EmulHandle& registers);
ULONG Call68kVector(Library* base, LONG vectorOffset);

// What the system itself uses to build and read the vectors.
void WriteTrapVector(Library* base, unsigned entry, const EmuTrap* trap);
void WriteNativeVector(Library* base, unsigned entry, NativeEntry routine);
// True when the base has a vector at vectorOffset that leads to a native
// routine (an auto-init library's function table).
bool HasNativeVector(const Library* base, LONG vectorOffset);

// Counts the entries of a vector list (pointer-wide words ending with
// VECTOR_LIST_END, or 0xFFFFFFFF on a 64-bit host) after skipping `skip`.
unsigned CountVectors(const APTR* vectors, unsigned skip = 0);
bool IsVectorListEnd(APTR vector);

}  // namespace exec
