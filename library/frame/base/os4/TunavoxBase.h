// The library base of the AmigaOS 4 build: the system's interfaces that every
// part of the library calls through, and the player registry.
#pragma once

#include "platform/Records.h"

struct ExecIFace;
struct DOSIFace;
struct UtilityIFace;

SYSTEM_RECORDS_BEGIN
struct TunavoxBase {
    Library LibNode;
    BPTR SegList;  // handed back by LibExpunge
    ExecIFace* IExec;
    DOSIFace* IDOS;                    // dos.library "main" 1
    UtilityIFace* IUtility;            // utility.library "main" 1
    Library* DOSBase;                  // dos.library 52
    Library* UtilityBase;              // utility.library 52
    SignalSemaphore* PlayerSemaphore;  // guards PlayerList and every Player in it
    MinList* PlayerList;               // Player records, oldest first
};
SYSTEM_RECORDS_END
