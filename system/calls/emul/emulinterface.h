/* The 68k emulation's calls: the calling task's register file, the 32-bit
 * guest address a register holds for a pointer and back (the same value on
 * the 32-bit system; a mapping kept by the emulation on a wider host), and
 * the call gate through which a program calls a library's 68k vector. */
#pragma once

#include <exec/emulation.h>
#include <exec/libraries.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EmulHandle* MyEmulHandle(void);

ULONG GuestAddress(const void* pointer);
void* HostAddress(ULONG guestAddress);

/* Calls the library's vector at vectorOffset (-6 for the first) as a 68k
 * caller does: with the given registers and A6 set to the base; returns D0. */
ULONG EmulCallLibrary(struct Library* base, LONG vectorOffset, const struct EmulHandle* registers);

#ifdef __cplusplus
}
#endif
