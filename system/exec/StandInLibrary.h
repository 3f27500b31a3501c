// The stand-in's own libraries (dos.library, utility.library) are made the
// way an AmigaOS 4 library is: CreateLibrary with a manager interface that
// counts opens and never expunges, and a "main" interface version 1.
#pragma once

#include "system/exec/Libraries.h"

namespace exec {

// mainMethods: the main interface's methods after Obtain, Release, Expunge
// and Clone, ending with VECTOR_LIST_END.
Library* MakeStandInLibrary(const char* name, UWORD version, const APTR* mainMethods);

}  // namespace exec
