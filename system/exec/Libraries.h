// Libraries and interfaces. A library is a base record with a vector of
// routines before it (lib_NegSize bytes) and data after it (lib_PosSize).
// Libraries are created either from a tag list with interfaces (the AmigaOS 4
// way) or from an auto-init table (the MorphOS way) and live on the system's
// library list until they are expunged.
#pragma once

#include "system/exec/Nodes.h"

#include <cstddef>

struct Interface;

SYSTEM_RECORDS_BEGIN
struct Library {
    Node lib_Node;
    UBYTE lib_Flags;
    UBYTE lib_pad;
    UWORD lib_NegSize;
    UWORD lib_PosSize;
    UWORD lib_Version;
    UWORD lib_Revision;
    APTR lib_IdString;
    ULONG lib_Sum;
    UWORD lib_OpenCnt;
};

// The data every interface starts with. The interface's methods follow it
// as function pointers, the first four being Obtain, Release, Expunge, Clone.
struct InterfaceData {
    Node Link;
    Library* LibBase;
    ULONG RefCount;
    ULONG Version;
    ULONG Flags;
    ULONG CheckSum;
    ULONG PositiveSize;
    ULONG NegativeSize;
    APTR IExecPrivate;
    APTR EnvironmentVector;
    ULONG Reserved3;
    ULONG Reserved4;
    UWORD Reserved5;
};

struct Interface {
    InterfaceData Data;
};

// The marker that starts a resident module.
struct Resident {
    UWORD rt_MatchWord;
    Resident* rt_MatchTag;
    APTR rt_EndSkip;
    UBYTE rt_Flags;
    UBYTE rt_Version;
    UBYTE rt_Type;
    BYTE rt_Pri;
    char* rt_Name;
    char* rt_IdString;
    APTR rt_Init;
    // Extended tag only (RTF_EXTENDED).
    UWORD rt_Revision;
    TagItem* rt_Tags;
};
SYSTEM_RECORDS_END

static_assert(!kThirtyTwoBitHost || sizeof(Library) == 34);
static_assert(!kThirtyTwoBitHost || sizeof(InterfaceData) == 60);

// An interface's methods follow its data as pointer-sized slots, from the
// first place a pointer may sit: method i at byte 60 + 4 * i on the 32-bit
// build (the fifth at 76). Interface records declared as InterfaceData
// followed by function pointers have this layout.
inline constexpr std::size_t INTERFACE_METHODS_OFFSET =
    (sizeof(InterfaceData) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
static_assert(!kThirtyTwoBitHost || INTERFACE_METHODS_OFFSET == 60);

inline constexpr UBYTE LIBF_SUMMING = 1 << 0;
inline constexpr UBYTE LIBF_CHANGED = 1 << 1;
inline constexpr UBYTE LIBF_SUMUSED = 1 << 2;
inline constexpr UBYTE LIBF_DELEXP = 1 << 3;

inline constexpr UWORD RTC_MATCHWORD = 0x4AFC;
inline constexpr UBYTE RTF_AUTOINIT = 1 << 7;
inline constexpr UBYTE RTF_EXTENDED = 1 << 6;
inline constexpr UBYTE RTF_NATIVE = 1 << 5;
inline constexpr UBYTE RTF_PPC = 1 << 3;
inline constexpr UBYTE RTF_COLDSTART = 1 << 0;

// CreateLibrary tags.
inline constexpr Tag CLT_Vector68K = TAG_USER + 1;
inline constexpr Tag CLT_InitData = TAG_USER + 2;
inline constexpr Tag CLT_InitFunc = TAG_USER + 3;
inline constexpr Tag CLT_Interfaces = TAG_USER + 9;
inline constexpr Tag CLT_DataSize = TAG_USER + 10;
inline constexpr Tag CLT_Legacy = TAG_USER + 11;
inline constexpr Tag CLT_NoLegacyIFace = TAG_USER + 12;

// MakeInterface tags.
inline constexpr Tag MIT_VectorTable = TAG_USER + 1;
inline constexpr Tag MIT_Version = TAG_USER + 6;
inline constexpr Tag MIT_Name = TAG_USER + 9;

// Function-table marker for native routines, and the end of a vector list.
inline constexpr ULONG FUNCARRAY_32BIT_NATIVE = 0xFFFEFFFEu;
inline constexpr std::intptr_t VECTOR_LIST_END = -1;

namespace exec {

// The routine that CLT_InitFunc names: (base, segment list, exec interface).
struct ExecIFace;
using LibInitFunction = Library* (*)(Library* base, BPTR segList, ExecIFace* exec);

// Creates a library from CLT_ tags: allocates the cleared base (CLT_DataSize
// bytes, lib_PosSize) with room behind it for the interfaces, makes each
// interface of CLT_Interfaces (a null-terminated array of MIT_ tag lists;
// MIT_VectorTable is an array of method pointers, null allowed, ending with
// VECTOR_LIST_END), builds the 68k jump table in front of the base from
// CLT_Vector68K (EmuTrap pointers ending with VECTOR_LIST_END), and calls
// CLT_InitFunc (base, segList, IExec). The result is the init routine's:
// the base, or null when it refused (it has then deleted the base).
Library* CreateLibrary(const TagItem* tags, BPTR segList);
// Frees a base made by CreateLibrary, with its interfaces. Accepts null.
void DeleteLibrary(Library* base);

// The MorphOS auto-init path. rt_Init points to an AutoInitTable; its
// function table is an array of pointer-wide words: FUNCARRAY_32BIT_NATIVE,
// the native routines (the library's LibOpen, LibClose, LibExpunge,
// LibReserved, then its functions), VECTOR_LIST_END. The library is one
// cleared block, the vectors (lib_NegSize bytes) in front of the base
// (lib_PosSize bytes), so FreeMem(base - lib_NegSize, lib_NegSize +
// lib_PosSize) gives it back. InitStruct data is applied, then the init
// routine is called (base, segList, SysBase) and its result returned.
struct ExecBase;
using AutoInitFunction = Library* (*)(Library* base, BPTR segList, ExecBase* exec);

struct AutoInitTable {
    std::uintptr_t DataSize;  // the size of the base
    const APTR* FunctionTable;
    const void* InitStructData;  // null: none
    AutoInitFunction InitFunction;
};
static_assert(!kThirtyTwoBitHost || sizeof(AutoInitTable) == 16);

// InitStruct clears size bytes of memory, then applies a table of commands
// in the 8-bit offset form. Each command starts at an even byte of the table:
//   command byte  10 ss nnnn: ss the item size (INITSTRUCT_LONG, _WORD,
//                 _BYTE, or _POINTER, a pointer-wide item that lets pointer
//                 fields be set on any host), nnnn the item count minus one;
//   offset byte   where in memory the first item goes;
//   data          the items, in host byte order, stored one after the other
//                 from that offset. Byte data is followed by a pad byte when
//                 needed, so that the next command starts at an even byte.
// A zero command byte ends the table. Other command forms are refused.
inline constexpr UBYTE INITSTRUCT_OFFSET8 = 0x80;
inline constexpr UBYTE INITSTRUCT_LONG = 0x00;
inline constexpr UBYTE INITSTRUCT_WORD = 0x10;
inline constexpr UBYTE INITSTRUCT_BYTE = 0x20;
inline constexpr UBYTE INITSTRUCT_POINTER = 0x30;
constexpr UBYTE InitStructCommand(UBYTE itemSize, unsigned count = 1) {
    return static_cast<UBYTE>(INITSTRUCT_OFFSET8 | itemSize | ((count - 1) & 0x0F));
}

Library* MakeLibraryFromAutoInit(const Resident* resident, BPTR segList);

void InitStruct(const void* initTable, APTR memory, ULONG size);

// Adds a resident module to the resident list and initialises it: with
// RTF_AUTOINIT, from an auto-init table when RTF_PPC is set, else from
// CreateLibrary tags; a library is then added to the library list. The
// library, or null.
Library* InitResident(const Resident* resident, BPTR segList);
const Resident* FindResident(CONST_STRPTR name);
// Links the library into the system's list (by ln_Pri).
void AddLibrary(Library* library);
// The library of that name on the system's list, or null. Does not open it.
Library* FindLibrary(CONST_STRPTR name);

// The calls below reach the library's own routines: for a library created
// from tags its manager interface ("__library") Open (slot 4), Close (5)
// and Expunge (6); for an auto-init library its function-table entries 1, 2
// and 3 through the register file, A6 = base (D0 = version for the open);
// for any other library they only count lib_OpenCnt. They run under Forbid,
// as the routines expect, and consult fault injection (OpenLibrary).
//
// Opens the library of that name whose lib_Version is at least version.
// Null when there is none or it refused.
Library* OpenLibrary(CONST_STRPTR name, ULONG version);
// A returned segment list means that the library removed itself (it has
// unlinked itself with Remove); there is nothing to unload in the stand-in.
// Accepts null.
void CloseLibrary(Library* library);
// Asks the library to expunge itself; returns its segment list, or 0 when
// it stays.
BPTR RemLibrary(Library* library);

// The library's interface of that name and at least that version, or null;
// counted through the interface's Obtain (or RefCount when it has none).
Interface* GetInterface(Library* library, CONST_STRPTR name, ULONG version, const TagItem* tags);
void DropInterface(Interface* interface);  // accepts null; Release or RefCount
// The interface of that name of a base made by CreateLibrary (the system
// keeps them behind the base's lib_PosSize bytes), exec's "main", or null.
Interface* FindLibraryInterface(Library* library, CONST_STRPTR name);

}  // namespace exec
