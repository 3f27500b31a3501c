// The register-call form: how a MorphOS program (and an emulated 68k program
// on either system) calls tunavox.library. The arguments go into the 68k
// registers of the function's slot, A6 holds the library base, and the call
// jumps through the vector in front of the base; the result comes back in D0,
// widened to 32 bits:
//     LONG result = LONG(tunavox::CallVector<tunavox::Slot::CDPlay>(TunavoxBase, 1, 3, request));
// On this system the emulation's call gate is the stand-in's.
#pragma once

#include "system/exec/JumpTable.h"
#include "tunavox/Functions.h"

#include <cstddef>
#include <type_traits>

namespace tunavox {

template <typename Value> std::uint32_t RegisterValue(Value value) {
    if constexpr (std::is_pointer_v<Value>) {
        return exec::GuestAddress(value);
    } else {
        return static_cast<std::uint32_t>(value);
    }
}

inline ULONG& RegisterIn(exec::EmulRegisters& registers, Register reg) {
    const auto index = static_cast<std::size_t>(reg);
    return index < 8 ? registers.d[index] : registers.a[index - 8];
}

// The register file that carries the arguments of function S.
template <Slot S, typename... Values> exec::EmulRegisters RegistersFor(Values... values) {
    constexpr const Function& function = Describe(S);
    static_assert(sizeof...(Values) == function.argumentCount, "one value for each argument register");
    exec::EmulRegisters registers{};
    std::size_t index = 0;
    ((RegisterIn(registers, function.arguments[index++].reg) = RegisterValue(values)), ...);
    return registers;
}

// Calls function S of the library at base through its vector; returns D0.
template <Slot S, typename... Values> std::uint32_t CallVector(Library* base, Values... values) {
    return exec::Call68kVector(base, VectorOffset(S), RegistersFor<S>(values...));
}

}  // namespace tunavox
