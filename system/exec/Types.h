// Basic types of the exec-style system.
#pragma once

#include <cstdint>

using UBYTE = std::uint8_t;
using BYTE = std::int8_t;
using UWORD = std::uint16_t;
using WORD = std::int16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using APTR = void*;
using CONST_APTR = const void*;
using STRPTR = char*;
using CONST_STRPTR = const char*;
using BOOL = WORD;            // 16-bit truth value
using BPTR = std::uintptr_t;  // a segment list or file handle, opaque to the library
using Tag = ULONG;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// System records are laid out with 2-byte alignment on the 32-bit build, as
// the system lays them out, so that they have the sizes programs rely on. On
// a 64-bit host their sizes are not fixed anyway, and natural alignment keeps
// every pointer field aligned.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define SYSTEM_RECORDS_BEGIN _Pragma("pack(push, 2)")
#else
#define SYSTEM_RECORDS_BEGIN _Pragma("pack(push, 8)")
#endif
#define SYSTEM_RECORDS_END _Pragma("pack(pop)")

SYSTEM_RECORDS_BEGIN
// One entry of a tag list. ti_Data is pointer-wide so that a tag can carry an
// address on any host; on the 32-bit build the record is 8 bytes as usual.
struct TagItem {
    Tag ti_Tag;
    std::uintptr_t ti_Data;
};
SYSTEM_RECORDS_END

inline constexpr Tag TAG_END = 0;
inline constexpr Tag TAG_IGNORE = 1;
inline constexpr Tag TAG_MORE = 2;
inline constexpr Tag TAG_SKIP = 3;
inline constexpr Tag TAG_USER = 0x80000000u;

// Whether the host is the 32-bit target on which record sizes are fixed.
inline constexpr bool kThirtyTwoBitHost = sizeof(void*) == 4;
