// The resident tag that marks the library file; the system creates the
// library from what it points to.
#pragma once

#include "platform/Records.h"

extern const Resident lib_res;
