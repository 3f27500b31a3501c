/* dos.library's main interface, as AmigaOS 4 callers reach it: processes
 * and streams. */
#pragma once

#include <dos/dos.h>
#include <dos/dosextens.h>
#include <exec/interfaces.h>
#include <utility/tagitem.h>

struct DOSIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct DOSIFace* Self);
    ULONG (*Release)(struct DOSIFace* Self);
    void (*Expunge)(struct DOSIFace* Self);
    struct Interface* (*Clone)(struct DOSIFace* Self);
    /* A handle on the stream, or 0. */
    BPTR (*Open)(struct DOSIFace* Self, CONST_STRPTR name, LONG accessMode);
    LONG (*Close)(struct DOSIFace* Self, BPTR file); /* accepts 0 */
    struct Process* (*CreateNewProc)(struct DOSIFace* Self, const struct TagItem* tags);
};
