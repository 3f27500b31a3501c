/*
 * Builds and calls the vectors in front of a library base. The two writers store an opcode word
 * and a guest address byte by byte, and Call68kVector reads them back and picks the calling
 * convention from the word. Writers number entries from 1 while callers pass negative offsets, and
 * both are checked against lib_NegSize, so that field must be set before either is used.
 */
#include "system/exec/JumpTable.h"

#include "system/exec/EmuTrap.h"
#include "system/exec/SystemMemory.h"

namespace exec {
namespace {

constexpr int kA6 = 6;

void StoreBig16(UBYTE* at, UWORD value) {
    at[0] = static_cast<UBYTE>(value >> 8);
    at[1] = static_cast<UBYTE>(value);
}

void StoreBig32(UBYTE* at, ULONG value) {
    StoreBig16(at, static_cast<UWORD>(value >> 16));
    StoreBig16(at + 2, static_cast<UWORD>(value));
}

UWORD LoadBig16(const UBYTE* at) { return static_cast<UWORD>(at[0] << 8 | at[1]); }
ULONG LoadBig32(const UBYTE* at) { return ULONG{LoadBig16(at)} << 16 | LoadBig16(at + 2); }

// Entry 0 would be the base itself. With lib_NegSize 18, entry 3 gives base - 18 and entry 4 is
// fatal, as it would need 24 bytes.
UBYTE* EntryAddress(Library* base, unsigned entry) {
    if (entry == 0 || entry * LIB_VECTSIZE > base->lib_NegSize) {
        SystemFatal("vector %u lies outside the %u bytes in front of the library base", entry,
                    unsigned{base->lib_NegSize});
    }
    return reinterpret_cast<UBYTE*>(base) - entry * LIB_VECTSIZE;
}

// Accepts whole entries only: with lib_NegSize 18, -18 passes, while -8 falls inside an entry and
// -24 lies beyond the last one.
bool IsVectorOffset(const Library* base, LONG vectorOffset) {
    return vectorOffset < 0 && vectorOffset % LIB_VECTSIZE == 0 && -vectorOffset <= LONG{base->lib_NegSize};
}

ULONG CallTrap(const EmuTrap* trap, const EmulHandle& registers) {
    if (trap->Instruction != TRAPINST || trap->Type != TRAPTYPE) {
        SystemFatal("the 68k vector leads to no trap record (instruction 0x%08x, type %u)", unsigned{trap->Instruction},
                    unsigned{trap->Type});
    }
    // The routine works on the shared register file, so the caller's contents are saved first and
    // put back afterwards. Only the returned value gets out, which lets trap calls nest.
    EmulHandle* file = MyEmulHandle();
    const EmulHandle caller = *file;
    *file = registers;
    const ULONG result = CallEmuTrap(trap, file);
    *file = caller;
    return result;
}

}  // namespace

void WriteTrapVector(Library* base, unsigned entry, const EmuTrap* trap) {
    UBYTE* at = EntryAddress(base, entry);
    StoreBig16(at, JMP_ABSOLUTE);
    StoreBig32(at + 2, GuestAddress(trap));
}

void WriteNativeVector(Library* base, unsigned entry, NativeEntry routine) {
    UBYTE* at = EntryAddress(base, entry);
    StoreBig16(at, NATIVE_ROUTINE);
    StoreBig32(at + 2, GuestAddress(reinterpret_cast<const void*>(routine)));
}

// A bad offset yields false here rather than a fatal error, so callers can probe a library that
// has no such vector and fall back to plain open counting.
bool HasNativeVector(const Library* base, LONG vectorOffset) {
    if (!IsVectorOffset(base, vectorOffset)) return false;
    return LoadBig16(reinterpret_cast<const UBYTE*>(base) + vectorOffset) == NATIVE_ROUTINE;
}

ULONG Call68kVector(Library* base, LONG vectorOffset, const EmulHandle& registers) {
    if (!IsVectorOffset(base, vectorOffset)) {
        SystemFatal("%s has no vector at offset %d", base->lib_Node.ln_Name ? base->lib_Node.ln_Name : "the library",
                    int{vectorOffset});
    }
    const UBYTE* at = reinterpret_cast<const UBYTE*>(base) + vectorOffset;
    const UWORD word = LoadBig16(at);
    void* target = HostAddress(LoadBig32(at + 2));
    // A6 is set in a copy, overriding whatever the caller put there and leaving the caller's
    // registers untouched.
    EmulHandle withBase = registers;
    withBase.An[kA6] = GuestAddress(base);
    switch (word) {
    case JMP_ABSOLUTE: return CallTrap(static_cast<const EmuTrap*>(target), withBase);
    case NATIVE_ROUTINE: return CallWithRegisters(reinterpret_cast<NativeEntry>(target), withBase);
    default: SystemFatal("the vector at offset %d holds 0x%04x, not a jump", int{vectorOffset}, unsigned{word});
    }
}

ULONG Call68kVector(Library* base, LONG vectorOffset) { return Call68kVector(base, vectorOffset, EmulHandle{}); }

bool IsVectorListEnd(APTR vector) {
    const auto value = reinterpret_cast<std::uintptr_t>(vector);
    return value == static_cast<std::uintptr_t>(VECTOR_LIST_END) || value == 0xFFFFFFFFu;
}

// A null entry is not an end marker and is counted. For a list of marker, a, b, end, a skip of 1
// gives 2; skip must not reach past the end marker.
unsigned CountVectors(const APTR* vectors, unsigned skip) {
    if (!vectors) return 0;
    unsigned count = 0;
    while (!IsVectorListEnd(vectors[skip + count])) ++count;
    return count;
}

}  // namespace exec
