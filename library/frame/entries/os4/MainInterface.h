// The AmigaOS 4 main interface: one method for each slot of the public list,
// taking the interface first, as programs call them. The methods carry the
// names an AmigaOS 4 library's sources give them, _Tunavox_CDEject up to
// _Tunavox_CDPlayAddr, and their types are generated from the list.
#pragma once

#include "frame/entries/ApiBinding.h"
#include "frame/entries/os4/LibraryEntries.h"
#include "tunavox/Interface.h"

#include <array>
#include <string_view>

namespace os4 {

using tunavox::TunavoxIFace;

template <binding::Slot S, typename Arguments> struct MethodOf;
template <binding::Slot S, typename... Arguments> struct MethodOf<S, std::tuple<Arguments...>> {
    using Function = binding::ResultOf<S>(TunavoxIFace* self, Arguments... arguments);

    static binding::ResultOf<S> Call(TunavoxIFace* self, Arguments... arguments) {
        auto* arrivedOn = reinterpret_cast<Interface*>(self);
        const ApiCall call{BaseOf(arrivedOn), arrivedOn};
        return static_cast<binding::ResultOf<S>>(binding::kImplementation<S>(call, arguments...));
    }
};
template <binding::Slot S> using Method = MethodOf<S, binding::ArgumentsOf<S>>;

// The method behind slot S of the main interface, as the interface declares it.
template <binding::Slot S> using MethodFunction = typename Method<S>::Function;
template <binding::Slot S> using MethodType = MethodFunction<S>*;
// Argument I of the method behind slot S, after the interface.
template <binding::Slot S, std::size_t I> using MethodArgument = binding::ArgumentOf<S, I>;

}  // namespace os4

// The functions of the list in slot order, each with its count of arguments.
// The methods are declared, defined and put in the vector table from this.
// clang-format off
#define TUNAVOX_MAIN_METHODS(METHOD) \
    METHOD(CDEject, 1) \
    METHOD(CDPlay, 3) \
    METHOD(CDResume, 2) \
    METHOD(CDStop, 1) \
    METHOD(CDJump, 2) \
    METHOD(CDActive, 1) \
    METHOD(CDCurrentTitle, 1) \
    METHOD(CDTitleTime, 2) \
    METHOD(CDGetVolume, 2) \
    METHOD(CDSetVolume, 2) \
    METHOD(CDReadTOC, 2) \
    METHOD(CDInfo, 2) \
    METHOD(CDPlayAddr, 3)
// clang-format on

#define TUNAVOX_DECLARE_MAIN_METHOD(name, arity) os4::MethodFunction<tunavox::Slot::name> _Tunavox_##name;
extern "C" {
TUNAVOX_MAIN_METHODS(TUNAVOX_DECLARE_MAIN_METHOD)
}
#undef TUNAVOX_DECLARE_MAIN_METHOD

namespace os4 {

// The method of each slot, by its name.
template <binding::Slot S> inline constexpr MethodType<S> kMethod = nullptr;
#define TUNAVOX_MAIN_METHOD_OF_SLOT(name, arity)                                                                  \
    template <> inline constexpr MethodType<tunavox::Slot::name> kMethod<tunavox::Slot::name> = &_Tunavox_##name; \
    static_assert(tunavox::Describe(tunavox::Slot::name).argumentCount == (arity));
TUNAVOX_MAIN_METHODS(TUNAVOX_MAIN_METHOD_OF_SLOT)
#undef TUNAVOX_MAIN_METHOD_OF_SLOT

// The methods' names follow the list's, one for one and in its order.
#define TUNAVOX_MAIN_METHOD_NAME(name, arity) std::string_view{#name},
inline constexpr std::array kMethodNames{TUNAVOX_MAIN_METHODS(TUNAVOX_MAIN_METHOD_NAME)};
#undef TUNAVOX_MAIN_METHOD_NAME
constexpr bool MethodsFollowTheList() {
    if (kMethodNames.size() != tunavox::kFunctionCount) return false;
    for (std::size_t i = 0; i < kMethodNames.size(); ++i) {
        if (kMethodNames[i] != tunavox::kFunctions[i].name) return false;
    }
    return true;
}
static_assert(MethodsFollowTheList(), "one main interface method for each function of the list, in slot order");

// Obtain, Release, the interface's own Expunge and Clone (none), the
// functions in slot order, the end marker.
inline constexpr std::size_t kMainVectorCount = tunavox::kLibraryEntries + tunavox::kFunctionCount + 1;

template <std::size_t... I> std::array<APTR, kMainVectorCount> MainVectors(std::index_sequence<I...>) {
    return {reinterpret_cast<APTR>(LibObtain),
            reinterpret_cast<APTR>(LibRelease),
            nullptr,
            nullptr,
            reinterpret_cast<APTR>(kMethod<tunavox::kFunctions[I].slot>)...,
            reinterpret_cast<APTR>(VECTOR_LIST_END)};
}
inline std::array<APTR, kMainVectorCount> MainVectors() {
    return MainVectors(std::make_index_sequence<tunavox::kFunctionCount>{});
}

}  // namespace os4
