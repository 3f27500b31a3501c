// What only the AmigaOS 4 half of the platform offers: the library's own
// interfaces, and the calls of exec's interface that the library's
// lifecycle makes.
#pragma once

#include "platform/Records.h"

struct TunavoxBase;

namespace platform {

// The library's manager interface, as the system keeps it with the base.
Interface* ManagerInterface(TunavoxBase* base);
// The library's main interface, kept with the base in the same way.
Interface* MainInterface(TunavoxBase* base);
// Method `index` of an interface (Obtain is 0), or null.
APTR InterfaceMethod(Interface* interface, unsigned index);

// Libraries and their interfaces.
Library* OpenLibrary(TunavoxBase* base, CONST_STRPTR name, ULONG version);
void CloseLibrary(TunavoxBase* base, Library* library);  // accepts null
Interface* GetInterface(TunavoxBase* base, Library* library, CONST_STRPTR name, ULONG version);
void DropInterface(TunavoxBase* base, Interface* interface);  // accepts null
void DeleteLibrary(TunavoxBase* base, Library* library);

// System objects and memory.
APTR AllocSysObject(TunavoxBase* base, ULONG type, const TagItem* tags);
void FreeSysObject(TunavoxBase* base, ULONG type, APTR object);
APTR AllocVecTags(TunavoxBase* base, ULONG size, const TagItem* tags);
void FreeVec(TunavoxBase* base, APTR memory);

void MutexObtain(TunavoxBase* base, Mutex* mutex);
void MutexRelease(TunavoxBase* base, Mutex* mutex);

// A new process has no library base until its start-up message brings one:
// it waits for that message on its own port through the exec interface of
// the exec base it was started with.
Message* TakeStartupMessage(ExecBase* sysBase);

}  // namespace platform
