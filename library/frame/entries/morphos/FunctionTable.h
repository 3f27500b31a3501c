// The MorphOS function table: FUNCARRAY_32BIT_NATIVE, the four library
// entries, an entry for each slot of the public list, the end marker. Native
// and emulated callers reach the same entries; each reads its arguments and
// the base from the caller's register file and returns the value for D0.
#pragma once

#include "frame/entries/ApiBinding.h"
#include "frame/entries/morphos/LibraryEntries.h"
#include "platform/morphos/Bases.h"

#include <array>

namespace morphos {

template <binding::Slot S> ULONG Entry() {
    const platform::EmulRegisters& registers = platform::CallerRegisters();
    const ApiCall call{platform::BaseFromRegisters(), nullptr};
    return binding::ToD0<S>(binding::CallWithRegisterArguments<S>(
        registers, [&](auto... arguments) { return binding::kImplementation<S>(call, arguments...); }));
}

inline constexpr std::size_t kFunctionTableSize = 1 + tunavox::kLibraryEntries + tunavox::kFunctionCount + 1;

template <std::size_t... I> std::array<APTR, kFunctionTableSize> FunctionTable(std::index_sequence<I...>) {
    return {reinterpret_cast<APTR>(std::uintptr_t{FUNCARRAY_32BIT_NATIVE}),
            reinterpret_cast<APTR>(LibOpen),
            reinterpret_cast<APTR>(LibClose),
            reinterpret_cast<APTR>(LibExpunge),
            reinterpret_cast<APTR>(LibReserved),
            reinterpret_cast<APTR>(Entry<tunavox::kFunctions[I].slot>)...,
            reinterpret_cast<APTR>(VECTOR_LIST_END)};
}
inline std::array<APTR, kFunctionTableSize> FunctionTable() {
    return FunctionTable(std::make_index_sequence<tunavox::kFunctionCount>{});
}

}  // namespace morphos
