/* Basic types of the exec-style system, and how its records are laid out.
 * Usable from C and C++. */
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t UBYTE;
typedef int8_t BYTE;
typedef uint16_t UWORD;
typedef int16_t WORD;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef void* APTR;
typedef const void* CONST_APTR;
typedef char* STRPTR;
typedef const char* CONST_STRPTR;
typedef WORD BOOL;      /* 16-bit truth value */
typedef uintptr_t BPTR; /* a segment list or file handle, opaque to programs */

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* System records are laid out with 2-byte alignment on the 32-bit build, as
 * the system lays them out, so that they have the sizes programs rely on. On
 * a 64-bit host their sizes are not fixed anyway, and natural alignment keeps
 * every pointer field aligned. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#define SYSTEM_RECORDS_BEGIN _Pragma("pack(push, 2)")
#else
#define SYSTEM_RECORDS_BEGIN _Pragma("pack(push, 8)")
#endif
#define SYSTEM_RECORDS_END _Pragma("pack(pop)")

#ifdef __cplusplus
#define SYSTEM_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define SYSTEM_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif
/* A record's size on the 32-bit build, where programs rely on it. */
#define SYSTEM_RECORD_SIZE(record, size) SYSTEM_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(struct record) == (size))
