/* Libraries: a base record with a vector of routines before it (lib_NegSize
 * bytes) and data after it (lib_PosSize). */
#pragma once

#include <exec/nodes.h>

SYSTEM_RECORDS_BEGIN
struct Library {
    struct Node lib_Node;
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
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(Library, 34);

#define LIBF_SUMMING (1 << 0)
#define LIBF_CHANGED (1 << 1)
#define LIBF_SUMUSED (1 << 2)
#define LIBF_DELEXP (1 << 3)

/* A 68k library vector: 6 bytes, entry n (counting from 1) at n * 6 bytes
 * below the base. */
#define LIB_VECTSIZE 6

/* Function-table marker for native routines, and the end of a vector list. */
#define FUNCARRAY_32BIT_NATIVE 0xFFFEFFFEu
#define VECTOR_LIST_END ((intptr_t)-1)
