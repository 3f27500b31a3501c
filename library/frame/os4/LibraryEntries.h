// The library's entries in the AmigaOS 4 build: initialisation and the
// methods of the manager interface.
#pragma once

#include "frame/TunavoxBase.h"

// Fills the base, opens dos.library and utility.library 52 with their main
// interfaces and makes the player registry. Null after releasing everything
// and deleting the base when any of that fails.
Library* LibInit(Library* libraryBase, BPTR segList, ExecIFace* iexec);

// Manager interface methods.
ULONG LibObtain(Interface* self);
ULONG LibRelease(Interface* self);
Library* LibOpen(Interface* self, ULONG version);
BPTR LibClose(Interface* self);
BPTR LibExpunge(Interface* self);

inline TunavoxBase* BaseOf(Interface* self) { return reinterpret_cast<TunavoxBase*>(self->Data.LibBase); }
