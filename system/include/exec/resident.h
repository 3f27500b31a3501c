/* Resident modules: the tag that marks a library in memory, and the
 * auto-init table an RTF_AUTOINIT module's rt_Init points to. */
#pragma once

#include <exec/libraries.h>
#include <utility/tagitem.h>

struct ExecBase;

SYSTEM_RECORDS_BEGIN
struct Resident {
    UWORD rt_MatchWord;
    struct Resident* rt_MatchTag;
    APTR rt_EndSkip;
    UBYTE rt_Flags;
    UBYTE rt_Version;
    UBYTE rt_Type;
    BYTE rt_Pri;
    char* rt_Name;
    char* rt_IdString;
    APTR rt_Init;
    /* Extended tag only (RTF_EXTENDED). */
    UWORD rt_Revision;
    struct TagItem* rt_Tags;
};
SYSTEM_RECORDS_END

#define RTC_MATCHWORD 0x4AFC
#define RTF_AUTOINIT (1 << 7)
#define RTF_EXTENDED (1 << 6)
#define RTF_NATIVE (1 << 5)
#define RTF_PPC (1 << 3)
#define RTF_COLDSTART (1 << 0)

/* The MorphOS auto-init table: the size of the base, the function table (an
 * array of pointer-wide words: FUNCARRAY_32BIT_NATIVE, the native routines —
 * LibOpen, LibClose, LibExpunge, LibReserved, then the library's functions —
 * and VECTOR_LIST_END), InitStruct data for the base (null: none) and the
 * init routine, called (base, segment list, SysBase). */
typedef struct Library* (*AutoInitFunction)(struct Library* base, BPTR segList, struct ExecBase* sysBase);

struct AutoInitTable {
    uintptr_t DataSize;
    const APTR* FunctionTable;
    const void* InitStructData;
    AutoInitFunction InitFunction;
};
SYSTEM_RECORD_SIZE(AutoInitTable, 16);

/* InitStruct data: each command starts at an even byte of the table:
 *   command byte  10 ss nnnn: ss the item size (INITSTRUCT_LONG, _WORD,
 *                 _BYTE, or _POINTER, a pointer-wide item that lets pointer
 *                 fields be set on any host), nnnn the item count minus one;
 *   offset byte   where in memory the first item goes;
 *   data          the items, in host byte order, stored one after the other
 *                 from that offset. Byte data is followed by a pad byte when
 *                 needed, so that the next command starts at an even byte.
 * A zero command byte ends the table. */
#define INITSTRUCT_OFFSET8 0x80
#define INITSTRUCT_LONG 0x00
#define INITSTRUCT_WORD 0x10
#define INITSTRUCT_BYTE 0x20
#define INITSTRUCT_POINTER 0x30
#define INITSTRUCT_COMMAND(itemSize, count) ((UBYTE)(INITSTRUCT_OFFSET8 | (itemSize) | (((count)-1) & 0x0F)))
