// Hosts other than x86_64 have none of the x86 extensions.
#include "platform/ProcessorExtensions.h"

namespace platform {

bool HostReportsExtension(InstructionSet) { return false; }

}  // namespace platform
