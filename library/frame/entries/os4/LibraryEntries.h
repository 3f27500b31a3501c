// The library's entries in the AmigaOS 4 build: initialisation and the
// methods of the manager interface.
#pragma once

#include "frame/base/TunavoxBase.h"

// Fills the base, opens dos.library and utility.library 52 with their main
// interfaces and makes the player registry. Null after releasing everything
// and deleting the base when any of that fails.
Library* LibInit(Library* libraryBase, BPTR segList, ExecIFace* iexec);

// Manager interface methods, and where the interface holds them (Obtain is
// method 0; the interface's own Expunge and Clone are 2 and 3).
enum ManagerMethod : unsigned {
    kManagerObtain = 0,
    kManagerRelease = 1,
    kManagerOpen = 4,
    kManagerClose = 5,
    kManagerExpunge = 6,
    kManagerReserved = 7,
};
ULONG LibObtain(Interface* self);
ULONG LibRelease(Interface* self);
Library* LibOpen(Interface* self, ULONG version);
BPTR LibClose(Interface* self);
BPTR LibExpunge(Interface* self);

inline TunavoxBase* BaseOf(Interface* self) { return reinterpret_cast<TunavoxBase*>(self->Data.LibBase); }
