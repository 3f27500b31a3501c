// Libraries and interfaces. A library is a base record with a vector of
// routines before it (lib_NegSize bytes) and data after it (lib_PosSize).
// Libraries are created either from a tag list with interfaces (the AmigaOS 4
// way) or from an auto-init table (the MorphOS way) and live on the system's
// library list until they are expunged.
#pragma once

#include "system/exec/Nodes.h"

struct Interface;

#pragma pack(push, 2)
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
#pragma pack(pop)

static_assert(!kThirtyTwoBitHost || sizeof(Library) == 34);
// The interface's first method sits 60 bytes in, its fifth at 76.
static_assert(!kThirtyTwoBitHost || sizeof(InterfaceData) == 60);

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

// Creates a library from CLT_ tags: allocates the cleared base, makes each
// interface of CLT_Interfaces (a null-terminated array of MIT_ tag lists),
// keeps the 68k vector table, and calls the init routine. The result is the
// base, or null when the init routine refused (it has then deleted the base).
Library* CreateLibrary(const TagItem* tags, BPTR segList);
// Frees a base made by CreateLibrary, with its interfaces.
void DeleteLibrary(Library* base);

// The MorphOS auto-init path: rt_Init points to four words (base size,
// function table, InitStruct data, init routine (base, segment list, exec)).
struct ExecBase;
using AutoInitFunction = Library* (*)(Library* base, BPTR segList, ExecBase* exec);
Library* MakeLibraryFromAutoInit(const Resident* resident, BPTR segList);

// Applies an InitStruct table (the 8-bit offset forms) to memory.
void InitStruct(const void* initTable, APTR memory, ULONG size);

// Adds a resident module to the resident list and initialises it (creates
// its library and adds it to the library list). The library or null.
Library* InitResident(const Resident* resident, BPTR segList);
void AddLibrary(Library* library);

// Opens the library of that name whose lib_Version is at least version,
// through its own open routine. Null when there is none or it refused.
Library* OpenLibrary(CONST_STRPTR name, ULONG version);
// Calls the library's close routine; a returned segment list means the
// library removed itself and is unloaded. Accepts null.
void CloseLibrary(Library* library);
// Asks the library to expunge itself (its expunge routine).
void RemLibrary(Library* library);

// The library's interface of that name and version, or null; counts it.
Interface* GetInterface(Library* library, CONST_STRPTR name, ULONG version, const TagItem* tags);
void DropInterface(Interface* interface);  // accepts null
// Where the system keeps the interface of that name for a base made by
// CreateLibrary (reached through the base's lib_PosSize area).
Interface* FindLibraryInterface(Library* library, CONST_STRPTR name);

}  // namespace exec
