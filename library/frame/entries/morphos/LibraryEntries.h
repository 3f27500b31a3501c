// The library's entries in the MorphOS builds. The function-table entries
// take no parameters of their own: they read the base from A6 of the
// emulated register file and return a 32-bit value for D0.
#pragma once

#include "frame/base/TunavoxBase.h"
#include "platform/morphos/Bases.h"

// Called once by the system's auto-initialisation, after the data table has
// set the identity fields. Null (with the base freed) when dos.library
// cannot be opened.
Library* LibInit(Library* libraryBase, BPTR segList, ExecBase* execBase);

ULONG LibOpen();
ULONG LibClose();
ULONG LibExpunge();
ULONG LibReserved();

// The segment list when the library could remove itself, else 0.
BPTR ExpungeBase(TunavoxBase* base);
// Gives the vector table and the base back in one piece.
void FreeBase(TunavoxBase* base);
