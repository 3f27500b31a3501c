// The kernels of an x86_64 host.
#include "player/convert/KernelChoice.h"
#include "player/convert/VectorKernels.h"

namespace {

using platform::InstructionSet;

// Order decides the choice: the last entry the processor supports is taken, so a new kernel
// belongs after those it should beat.
constexpr ConvertKernel kConvertKernels[] = {
    {"scalar", InstructionSet::Baseline, ConvertChunk},
    {"sse2", InstructionSet::Sse2, ConvertChunkSse2},
    {"avx2", InstructionSet::Avx2, ConvertChunkAvx2},
};

// Both entries need only the baseline, because on this little-endian host SwapSamplesVector is a
// memcpy.
constexpr SwapKernel kSwapKernels[] = {
    {"scalar", InstructionSet::Baseline, SwapSamplesScalar},
    {"copy", InstructionSet::Baseline, SwapSamplesVector},
};

}  // namespace

std::span<const ConvertKernel> BuiltConvertKernels() { return kConvertKernels; }
std::span<const SwapKernel> BuiltSwapKernels() { return kSwapKernels; }
