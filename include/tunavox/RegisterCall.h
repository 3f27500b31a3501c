/* The register-call form: how a MorphOS program (and an emulated 68k program
 * on either system) calls tunavox.library. The arguments go into the 68k
 * registers of the function's slot, A6 holds the library base, and the call
 * goes through the vector in front of the base by the emulation's call gate;
 * the result comes back in D0, widened to 32 bits. In C++:
 *     LONG result = LONG(tunavox::CallVector<tunavox::Slot::CDPlay>(TunavoxBase, 1, 3, request));
 * A C program fills an EmulHandle's registers as Functions.h lists them and
 * calls EmulCallLibrary(TunavoxBase, TUNAVOX_LVO_CDPlay, &registers). */
#pragma once

#include "tunavox/Functions.h"

#include <emul/emulinterface.h>

#ifdef __cplusplus

#include <cstddef>
#include <type_traits>

namespace tunavox {

template <typename Value> std::uint32_t RegisterValue(Value value) {
    if constexpr (std::is_pointer_v<Value>) {
        return GuestAddress(value);
    } else {
        return static_cast<std::uint32_t>(value);
    }
}

inline ULONG& RegisterIn(EmulHandle& registers, Register reg) {
    const auto index = static_cast<std::size_t>(reg);
    return index < 8 ? registers.Dn[index] : registers.An[index - 8];
}

// The register file that carries the arguments of function S.
template <Slot S, typename... Values> EmulHandle RegistersFor(Values... values) {
    constexpr const Function& function = Describe(S);
    static_assert(sizeof...(Values) == function.argumentCount, "one value for each argument register");
    EmulHandle registers{};
    std::size_t index = 0;
    ((RegisterIn(registers, function.arguments[index++].reg) = RegisterValue(values)), ...);
    return registers;
}

// Calls function S of the library at base through its vector; returns D0.
template <Slot S, typename... Values> std::uint32_t CallVector(Library* base, Values... values) {
    const EmulHandle registers = RegistersFor<S>(values...);
    return EmulCallLibrary(base, VectorOffset(S), &registers);
}

}  // namespace tunavox

#endif /* __cplusplus */
