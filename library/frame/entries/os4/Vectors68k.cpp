#include "frame/entries/os4/Vectors68k.h"

#include "frame/entries/os4/LibraryEntries.h"
#include "frame/entries/os4/MainInterface.h"
#include "platform/Platform.h"
#include "platform/os4/Interfaces.h"

#include <array>
#include <utility>

namespace {

inline constexpr int kA6 = 6;

TunavoxBase* BaseFromA6(EmulHandle* registers) { return platform::HostPointer<TunavoxBase>(registers->An[kA6]); }

// The routine behind a function's entry: it finds the main interface kept
// with the base, calls the interface's method for the slot with the
// arguments the slot's registers carry, and widens the result for D0.
template <binding::Slot S> ULONG Routine68k(EmulHandle* registers) {
    Interface* main = platform::MainInterface(BaseFromA6(registers));
    const auto method =
        reinterpret_cast<os4::MethodType<S>>(platform::InterfaceMethod(main, tunavox::MainInterfaceMethod(S)));
    auto* self = reinterpret_cast<os4::TunavoxIFace*>(main);
    return binding::ToD0<S>(binding::CallWithRegisterArguments<S>(
        *registers, [&](auto... arguments) { return method(self, arguments...); }));
}

constexpr EmuTrap Trap(ULONG (*function)(EmulHandle*)) { return EmuTrap{TRAPINST, TRAPTYPE, function, 0}; }

template <binding::Slot S> const EmuTrap* FunctionTrap() {
    static const EmuTrap trap = Trap(Routine68k<S>);
    return &trap;
}

const EmuTrap openTrap = Trap(Open68k);
const EmuTrap closeTrap = Trap(Close68k);
const EmuTrap expungeTrap = Trap(Expunge68k);
const EmuTrap reservedTrap = Trap(Reserved68k);

APTR Entry(const EmuTrap* trap) { return const_cast<EmuTrap*>(trap); }

template <std::size_t... I> std::array<APTR, k68kEntryCount + 1> Table(std::index_sequence<I...>) {
    return {Entry(&openTrap),
            Entry(&closeTrap),
            Entry(&expungeTrap),
            Entry(&reservedTrap),
            Entry(FunctionTrap<tunavox::kFunctions[I].slot>())...,
            reinterpret_cast<APTR>(VECTOR_LIST_END)};
}

}  // namespace

// Open and Close go through the manager interface kept with the base, as a
// native caller's would. A 68k caller's version is not passed on: the
// library opens whatever it asked for.
ULONG Open68k(EmulHandle* registers) {
    Interface* manager = platform::ManagerInterface(BaseFromA6(registers));
    const auto open = reinterpret_cast<decltype(&LibOpen)>(platform::InterfaceMethod(manager, kManagerOpen));
    return platform::GuestAddress(open(manager, 0));
}

ULONG Close68k(EmulHandle* registers) {
    Interface* manager = platform::ManagerInterface(BaseFromA6(registers));
    const auto close = reinterpret_cast<decltype(&LibClose)>(platform::InterfaceMethod(manager, kManagerClose));
    return ULONG(close(manager));
}

ULONG Expunge68k(EmulHandle*) { return 0; }
ULONG Reserved68k(EmulHandle*) { return 0; }

const std::array<APTR, k68kEntryCount + 1> VecTable68K = Table(std::make_index_sequence<k68kFunctionCount>{});
