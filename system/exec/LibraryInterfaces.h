// Where the system keeps the interfaces of a library made by CreateLibrary:
// a record right behind the base's lib_PosSize bytes (at pointer alignment),
// in the same block as the base. Only bases made by CreateLibrary have it,
// so the system remembers which bases those are.
#pragma once

#include "system/exec/Libraries.h"

namespace exec {

struct LibraryInterfaces {
    ULONG magic;      // LIBRARY_INTERFACES_MAGIC: the library kept to its lib_PosSize
    ULONG blockSize;  // the whole block, vectors and base included
    ULONG count;
    Interface** interfaces;  // count entries, in the order of CLT_Interfaces
};

inline constexpr ULONG LIBRARY_INTERFACES_MAGIC = 0x49466163;  // "IFac"

// Interface slots as the manager interface uses them.
inline constexpr unsigned kSlotObtain = 0;
inline constexpr unsigned kSlotRelease = 1;
inline constexpr unsigned kSlotOpen = 4;
inline constexpr unsigned kSlotClose = 5;
inline constexpr unsigned kSlotExpunge = 6;

std::size_t InterfacesOffset(ULONG posSize);
// The record of a base made by CreateLibrary; null for any other base.
LibraryInterfaces* InterfacesOf(Library* base);

void RememberCreatedLibrary(const Library* base);
void ForgetCreatedLibrary(const Library* base);

// Method `slot` of an interface, or null when it has none there.
APTR InterfaceMethod(Interface* interface, unsigned slot);

}  // namespace exec
