// What the processor reports about the instruction sets the sample
// conversion kernels use. Asked once at start-up to choose a kernel.
#pragma once

namespace platform {

enum class InstructionSet {
    Baseline,  // what every processor of the host's kind runs
    Sse2,
    Avx2,
    Altivec,
};

// Whether this processor runs code written for the instruction set. AltiVec
// is what the system answers (NewGetSystemAttrs); the x86 extensions are what
// the processor itself reports.
bool ProcessorSupports(InstructionSet set);

// What the system answers when asked whether the processor has AltiVec;
// each platform half asks its own way.
bool SystemReportsAltivec();

}  // namespace platform
