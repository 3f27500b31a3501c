// dos.library's main interface, as AmigaOS 4 callers reach it: processes
// and the "NIL:" stream.
#pragma once

#include "system/dos/Dos.h"

inline constexpr LONG MODE_READWRITE = 1004;
inline constexpr LONG MODE_OLDFILE = 1005;
inline constexpr LONG MODE_NEWFILE = 1006;

inline constexpr LONG DOSTRUE = -1;
inline constexpr LONG DOSFALSE = 0;

struct DOSIFace {
    InterfaceData Data;
    ULONG (*Obtain)(DOSIFace* self);
    ULONG (*Release)(DOSIFace* self);
    void (*Expunge)(DOSIFace* self);
    Interface* (*Clone)(DOSIFace* self);
    // A handle on the stream, or 0. The stand-in knows only "NIL:", which
    // reads nothing and swallows what is written.
    BPTR (*Open)(DOSIFace* self, CONST_STRPTR name, LONG accessMode);
    LONG (*Close)(DOSIFace* self, BPTR file);  // accepts 0
    Process* (*CreateNewProc)(DOSIFace* self, const TagItem* tags);
};

namespace dos {

// Streams open through the interface; for leak checks in tests.
unsigned OpenStreams();

}  // namespace dos
