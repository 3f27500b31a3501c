/*
 * Sends each instruction-set question to whoever can answer: the system for AltiVec, the host's
 * own report for SSE2 and AVX2.
 */
#include "platform/Processor.h"

#include "platform/ProcessorExtensions.h"

namespace platform {

bool ProcessorSupports(InstructionSet set) {
    switch (set) {
    case InstructionSet::Baseline: return true;
    case InstructionSet::Altivec: return SystemReportsAltivec();
    case InstructionSet::Sse2:
    case InstructionSet::Avx2: return HostReportsExtension(set);
    }
    return false;
}

}  // namespace platform
