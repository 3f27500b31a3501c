// tunavox.library as a program calls it, generated from the library's one
// list of functions (tunavox::kFunctions):
//     door.Call<Slot::CDPlay>(firstTrack, lastTrack, request);
// An AmigaOS 4 program calls the method of the main interface at the slot's
// index, with the C types the interface record declares; a MorphOS program
// puts the same arguments into the slot's 68k registers and calls through
// the vector in front of the base. Which of the two a program of this tree
// does is known only to LibraryDoor.cpp, from the generated
// tools/common/ProgramSystem.h, as a real compiler tells a program
// __amigaos4__ or __MORPHOS__; every other file of a program compiles alike
// for every system (and a compiler cache compiles it once).
#pragma once

#include "system/exec/Libraries.h"
#include "tunavox/Functions.h"
#include "tunavox/Interface.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace librarydoor {

using tunavox::Slot;
using tunavox::TunavoxIFace;

// The methods of the main interface record in order (Obtain, Release,
// Expunge, Clone, then the functions in slot order), each as the record
// declares it.
inline auto MainMethods(TunavoxIFace& face) {
    auto& [data, m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16] = face;
    return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16);
}
using Methods = decltype(MainMethods(std::declval<TunavoxIFace&>()));
static_assert(std::tuple_size_v<Methods> == tunavox::kLibraryEntries + tunavox::kFunctionCount,
              "the main interface has a method for every function of the list");

template <typename Method> struct MethodType;
template <typename Result_, typename... Arguments_> struct MethodType<Result_ (*)(TunavoxIFace*, Arguments_...)> {
    using Result = Result_;
    using Arguments = std::tuple<Arguments_...>;
};

// The record's method for function S.
template <Slot S>
using Method = MethodType<std::remove_reference_t<std::tuple_element_t<tunavox::MainInterfaceMethod(S), Methods>>>;
template <Slot S> using Arguments = typename Method<S>::Arguments;

// What a caller gets: the result widened to 32 bits as D0 carries it,
// signed unless the function returns a whole long.
template <Slot S>
using Result = std::conditional_t<tunavox::Describe(S).result == tunavox::ResultWidth::Long, ULONG, LONG>;

// The record's C types agree with what the list says each register and
// result carry.
template <typename Type> constexpr bool Carries(tunavox::Take take) {
    switch (take) {
    case tunavox::Take::LowByte: return sizeof(Type) == 1 && std::is_unsigned_v<Type>;
    case tunavox::Take::LowWord: return sizeof(Type) == 2 && std::is_signed_v<Type>;
    case tunavox::Take::Whole: return std::is_pointer_v<Type> || sizeof(Type) == 4;
    }
    return false;
}
template <typename Type> constexpr bool Returns(tunavox::ResultWidth width) {
    switch (width) {
    case tunavox::ResultWidth::SignedByte: return sizeof(Type) == 1 && std::is_signed_v<Type>;
    case tunavox::ResultWidth::SignedWord: return sizeof(Type) == 2 && std::is_signed_v<Type>;
    case tunavox::ResultWidth::Long: return sizeof(Type) == 4;
    }
    return false;
}
template <Slot S, std::size_t... I> constexpr bool ArgumentsAgree(std::index_sequence<I...>) {
    return (Carries<std::tuple_element_t<I, Arguments<S>>>(tunavox::Describe(S).arguments[I].take) && ...);
}
template <Slot S> constexpr bool Agrees() {
    constexpr const tunavox::Function& function = tunavox::Describe(S);
    return std::tuple_size_v<Arguments<S>> == function.argumentCount &&
           ArgumentsAgree<S>(std::make_index_sequence<std::tuple_size_v<Arguments<S>>>{}) &&
           Returns<typename Method<S>::Result>(function.result);
}
template <std::size_t... I> constexpr bool AllAgree(std::index_sequence<I...>) {
    return (Agrees<tunavox::kFunctions[I].slot>() && ...);
}
static_assert(AllAgree(std::make_index_sequence<tunavox::kFunctionCount>{}),
              "the main interface record declares every function as the list describes it");

}  // namespace librarydoor

class LibraryDoor {
public:
    explicit LibraryDoor(Library* base);
    ~LibraryDoor();
    LibraryDoor(const LibraryDoor&) = delete;
    LibraryDoor& operator=(const LibraryDoor&) = delete;

    bool Open() const;

    // Calls function S with the arguments in the order of its C
    // declaration; they convert to the declared types.
    template <tunavox::Slot S, typename... Values> librarydoor::Result<S> Call(Values... values) const {
        static_assert(sizeof...(Values) == tunavox::Describe(S).argumentCount, "one value for each argument");
        const librarydoor::Arguments<S> arguments{values...};
        return static_cast<librarydoor::Result<S>>(Enter(S, &arguments));
    }

private:
    // Calls function `slot` with `arguments`, its librarydoor::Arguments
    // tuple, as a program of this tree's system does; returns D0.
    ULONG Enter(tunavox::Slot slot, const void* arguments) const;

    Library* base_;
    tunavox::TunavoxIFace* main_ = nullptr;
};
