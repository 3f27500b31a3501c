// Resident modules of the program's own image. When OpenLibrary finds no
// library of a name on the system's list, it looks here, the way exec finds
// the resident tags that sit in memory: a Resident record whose rt_MatchWord
// is RTC_MATCHWORD and whose rt_MatchTag points at itself.
#pragma once

#include "system/exec/Libraries.h"

namespace exec {

// The resident module of that name in the main program's loaded image, or
// null. The image is searched once; later calls use what was found.
const Resident* FindImageResident(CONST_STRPTR name);

}  // namespace exec
