// The host's own report of its instruction-set extensions; one source file
// per kind of host answers it.
#pragma once

#include "platform/Processor.h"

namespace platform {

// Whether the processor itself reports the x86 extension (Sse2 or Avx2);
// false on hosts of another kind.
bool HostReportsExtension(InstructionSet set);

}  // namespace platform
