// dos.library's main interface, as AmigaOS 4 callers reach it: processes
// and the "NIL:" stream.
#pragma once

#include "system/dos/Dos.h"

#include <interfaces/dos.h>

namespace dos {

// Streams open through the interface; for leak checks in tests.
unsigned OpenStreams();

}  // namespace dos
