// Libraries and interfaces. A library is a base record with a vector of
// routines before it (lib_NegSize bytes) and data after it (lib_PosSize).
// Libraries are created either from a tag list with interfaces (the AmigaOS 4
// way) or from an auto-init table (the MorphOS way) and live on the system's
// library list until they are expunged.
#pragma once

#include "system/exec/Nodes.h"

#include <exec/exectags.h>
#include <exec/interfaces.h>
#include <exec/resident.h>

#include <cstddef>

struct ExecIFace;

namespace exec {

// The routine that CLT_InitFunc names: (base, segment list, exec interface).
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

// InitStruct clears size bytes of memory, then applies a table of commands
// in the 8-bit offset form (exec/resident.h); other command forms are refused.
constexpr UBYTE InitStructCommand(UBYTE itemSize, unsigned count = 1) { return INITSTRUCT_COMMAND(itemSize, count); }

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
