#include "frame/os4/Vectors68k.h"

#include "frame/os4/LibraryEntries.h"
#include "platform/Platform.h"
#include "platform/os4/Interfaces.h"

namespace {

inline constexpr int kA6 = 6;

TunavoxBase* BaseFromA6(exec::EmulRegisters* registers) {
    return platform::HostPointer<TunavoxBase>(registers->a[kA6]);
}

constexpr EmuTrap Trap(ULONG (*function)(exec::EmulRegisters*)) {
    return EmuTrap{TRAPINST, TRAPTYPE, function, 0};
}

const EmuTrap openTrap = Trap(Open68k);
const EmuTrap closeTrap = Trap(Close68k);
const EmuTrap expungeTrap = Trap(Expunge68k);
const EmuTrap reservedTrap = Trap(Reserved68k);

}  // namespace

// A 68k caller's version is not passed on: the library opens whatever it asked for.
ULONG Open68k(exec::EmulRegisters* registers) {
    TunavoxBase* base = BaseFromA6(registers);
    return platform::GuestAddress(LibOpen(platform::ManagerInterface(base), 0));
}

ULONG Close68k(exec::EmulRegisters* registers) {
    TunavoxBase* base = BaseFromA6(registers);
    return ULONG(LibClose(platform::ManagerInterface(base)));
}

ULONG Expunge68k(exec::EmulRegisters*) { return 0; }
ULONG Reserved68k(exec::EmulRegisters*) { return 0; }

// The API entries follow the four library entries once the entry tables
// are built.
const APTR VecTable68K[] = {
    const_cast<EmuTrap*>(&openTrap),
    const_cast<EmuTrap*>(&closeTrap),
    const_cast<EmuTrap*>(&expungeTrap),
    const_cast<EmuTrap*>(&reservedTrap),
    reinterpret_cast<APTR>(VECTOR_LIST_END),
};
