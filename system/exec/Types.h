// Basic types of the exec-style system. Records built from them are packed
// to 2-byte alignment, as the system lays them out, so that the 32-bit build
// has the record sizes application programs rely on.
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
using BOOL = WORD;   // 16-bit truth value
using BPTR = std::uintptr_t;  // a segment list or file handle, opaque to the library
using Tag = ULONG;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

#pragma pack(push, 2)
// One entry of a tag list. ti_Data is pointer-wide so that a tag can carry an
// address on any host; on the 32-bit build the record is 8 bytes as usual.
struct TagItem {
    Tag ti_Tag;
    std::uintptr_t ti_Data;
};
#pragma pack(pop)

inline constexpr Tag TAG_END = 0;
inline constexpr Tag TAG_IGNORE = 1;
inline constexpr Tag TAG_MORE = 2;
inline constexpr Tag TAG_SKIP = 3;
inline constexpr Tag TAG_USER = 0x80000000u;

// Whether the host is the 32-bit target on which record sizes are fixed.
inline constexpr bool kThirtyTwoBitHost = sizeof(void*) == 4;
