/* Interfaces: a library's routines as a record of method pointers behind
 * the data every interface starts with; the first four methods are Obtain,
 * Release, Expunge and Clone. */
#pragma once

#include <exec/libraries.h>

SYSTEM_RECORDS_BEGIN
struct InterfaceData {
    struct Node Link;
    struct Library* LibBase;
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
    struct InterfaceData Data;
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(InterfaceData, 60);

/* An interface's methods follow its data as pointer-sized slots, from the
 * first place a pointer may sit: method i at byte 60 + 4 * i on the 32-bit
 * build (the fifth at 76). */
#define INTERFACE_METHODS_OFFSET ((sizeof(struct InterfaceData) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*))
SYSTEM_STATIC_ASSERT(sizeof(void*) != 4 || INTERFACE_METHODS_OFFSET == 60);
