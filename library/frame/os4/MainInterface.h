// The AmigaOS 4 main interface: its methods are generated for each slot of
// the public list, and take the interface first, as programs call them.
#pragma once

#include "frame/ApiBinding.h"
#include "frame/os4/LibraryEntries.h"
#include "tunavox/Interface.h"

#include <array>

namespace os4 {

using tunavox::TunavoxIFace;

template <binding::Slot S, typename Arguments> struct MethodOf;
template <binding::Slot S, typename... Arguments> struct MethodOf<S, std::tuple<Arguments...>> {
    static binding::ResultOf<S> Call(TunavoxIFace* self, Arguments... arguments) {
        auto* arrivedOn = reinterpret_cast<Interface*>(self);
        const ApiCall call{BaseOf(arrivedOn), arrivedOn};
        return static_cast<binding::ResultOf<S>>(binding::kImplementation<S>(call, arguments...));
    }
};

// The method behind slot S of the main interface, as the interface declares it.
template <binding::Slot S> inline constexpr auto kMethod = &MethodOf<S, binding::ArgumentsOf<S>>::Call;
template <binding::Slot S> using MethodType = std::remove_cv_t<decltype(kMethod<S>)>;

template <binding::Slot S> APTR MethodVector() {
    if constexpr (binding::kBound<S>) {
        return reinterpret_cast<APTR>(kMethod<S>);
    } else {
        return nullptr;
    }
}

// Obtain, Release, the interface's own Expunge and Clone (none), the
// functions in slot order, the end marker.
inline constexpr std::size_t kMainVectorCount = tunavox::kLibraryEntries + tunavox::kFunctionCount + 1;

template <std::size_t... I> std::array<APTR, kMainVectorCount> MainVectors(std::index_sequence<I...>) {
    return {reinterpret_cast<APTR>(LibObtain),
            reinterpret_cast<APTR>(LibRelease),
            nullptr,
            nullptr,
            MethodVector<tunavox::kFunctions[I].slot>()...,
            reinterpret_cast<APTR>(VECTOR_LIST_END)};
}
inline std::array<APTR, kMainVectorCount> MainVectors() {
    return MainVectors(std::make_index_sequence<tunavox::kFunctionCount>{});
}

}  // namespace os4
