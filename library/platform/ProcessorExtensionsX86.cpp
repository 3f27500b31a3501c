// x86_64: the processor's own report (CPUID, as the compiler's runtime reads it).
#include "platform/ProcessorExtensions.h"

namespace platform {

bool HostReportsExtension(InstructionSet set) {
    switch (set) {
    case InstructionSet::Sse2: return __builtin_cpu_supports("sse2");
    case InstructionSet::Avx2: return __builtin_cpu_supports("avx2");
    case InstructionSet::Baseline:
    case InstructionSet::Altivec: break;
    }
    return false;
}

}  // namespace platform
