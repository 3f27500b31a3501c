// Basic types of the exec-style system, as the stand-in's own code uses them.
#pragma once

#include <exec/types.h>
#include <utility/tagitem.h>

#include <cstdint>

// Whether the host is the 32-bit target on which record sizes are fixed.
inline constexpr bool kThirtyTwoBitHost = sizeof(void*) == 4;
