// Binds each slot of the public list of functions to the routine that does
// its work, and calls a routine with its arguments taken from the emulated
// register file as the list says. The entry tables of both platforms are
// generated from this and from tunavox::kFunctions alone.
#pragma once

#include "api/Api.h"
#include "platform/Emulation.h"
#include "tunavox/Functions.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace binding {

using tunavox::Slot;

// The routine behind each slot, bound by name. Every slot of the list has
// one; a slot without would have no signature below and fail to compile.
template <Slot S> inline constexpr auto kImplementation = nullptr;
template <> inline constexpr auto kImplementation<Slot::CDEject> = &api::CDEject;
template <> inline constexpr auto kImplementation<Slot::CDPlay> = &api::CDPlay;
template <> inline constexpr auto kImplementation<Slot::CDResume> = &api::CDResume;
template <> inline constexpr auto kImplementation<Slot::CDStop> = &api::CDStop;
template <> inline constexpr auto kImplementation<Slot::CDJump> = &api::CDJump;
template <> inline constexpr auto kImplementation<Slot::CDActive> = &api::CDActive;
template <> inline constexpr auto kImplementation<Slot::CDCurrentTitle> = &api::CDCurrentTitle;
template <> inline constexpr auto kImplementation<Slot::CDTitleTime> = &api::CDTitleTime;
template <> inline constexpr auto kImplementation<Slot::CDGetVolume> = &api::CDGetVolume;
template <> inline constexpr auto kImplementation<Slot::CDSetVolume> = &api::CDSetVolume;
template <> inline constexpr auto kImplementation<Slot::CDReadTOC> = &api::CDReadTOC;
template <> inline constexpr auto kImplementation<Slot::CDInfo> = &api::CDInfo;
template <> inline constexpr auto kImplementation<Slot::CDPlayAddr> = &api::CDPlayAddr;

template <typename Routine> struct Signature;
template <typename Result, typename... Arguments> struct Signature<Result (*)(const ApiCall&, Arguments...)> {
    using Arguments_ = std::tuple<Arguments...>;
};
template <Slot S> using ArgumentsOf = typename Signature<std::remove_cv_t<decltype(kImplementation<S>)>>::Arguments_;
template <Slot S, std::size_t I> using ArgumentOf = std::tuple_element_t<I, ArgumentsOf<S>>;

// The type a function declares for its result, as the AmigaOS 4 main
// interface returns it.
template <tunavox::ResultWidth W>
using DeclaredResult = std::conditional_t<W == tunavox::ResultWidth::SignedByte, BYTE,
                                          std::conditional_t<W == tunavox::ResultWidth::SignedWord, BOOL, ULONG>>;
template <Slot S> using ResultOf = DeclaredResult<tunavox::Describe(S).result>;

// An argument's C type must hold what the list takes from its register.
template <typename Value> constexpr bool Holds(tunavox::Take take) {
    switch (take) {
    case tunavox::Take::LowByte: return std::is_same_v<Value, UBYTE>;
    case tunavox::Take::LowWord: return std::is_same_v<Value, WORD>;
    case tunavox::Take::Whole: return std::is_pointer_v<Value> || sizeof(Value) == 4;
    }
    return false;
}

template <Slot S, std::size_t... I> constexpr bool ArgumentsMatch(std::index_sequence<I...>) {
    constexpr const tunavox::Function& function = tunavox::Describe(S);
    return std::tuple_size_v<ArgumentsOf<S>> == function.argumentCount &&
           (Holds<ArgumentOf<S, I>>(function.arguments[I].take) && ...);
}
template <Slot S> constexpr bool ArgumentsMatch() {
    return ArgumentsMatch<S>(std::make_index_sequence<std::tuple_size_v<ArgumentsOf<S>>>{});
}

inline ULONG RegisterValue(const platform::EmulRegisters& registers, tunavox::Register reg) {
    const auto index = static_cast<std::size_t>(reg);
    return index < 8 ? registers.Dn[index] : registers.An[index - 8];
}

template <typename Value> Value ArgumentFrom(ULONG registerValue, tunavox::Take take) {
    if constexpr (std::is_pointer_v<Value>) {
        return static_cast<Value>(platform::HostAddress(registerValue));
    } else {
        return static_cast<Value>(tunavox::Taken(take, registerValue));
    }
}

template <Slot S, typename Target, std::size_t... I>
auto CallWithRegisterArguments(const platform::EmulRegisters& registers, Target target, std::index_sequence<I...>) {
    constexpr const tunavox::Function& function = tunavox::Describe(S);
    return target(ArgumentFrom<ArgumentOf<S, I>>(RegisterValue(registers, function.arguments[I].reg),
                                                 function.arguments[I].take)...);
}

// Calls target with the arguments of function S read from the register file.
template <Slot S, typename Target>
auto CallWithRegisterArguments(const platform::EmulRegisters& registers, Target target) {
    static_assert(ArgumentsMatch<S>(), "the routine's arguments match the registers of its slot");
    return CallWithRegisterArguments<S>(registers, target,
                                        std::make_index_sequence<tunavox::Describe(S).argumentCount>{});
}

// What D0 receives from function S.
template <Slot S, typename Value> ULONG ToD0(Value result) {
    return tunavox::Widened(tunavox::Describe(S).result, static_cast<std::int64_t>(result));
}

}  // namespace binding
