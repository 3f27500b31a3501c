#include "platform/Processor.h"

#include "platform/ProcessorExtensions.h"
#include "system/exec/SystemAttributes.h"

namespace platform {
namespace {

bool SystemReportsAltivec() {
    ULONG hasAltivec = 0;
    exec::NewGetSystemAttrs(&hasAltivec, sizeof hasAltivec, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    return hasAltivec != 0;
}

}  // namespace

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
