// The kernels of a PowerPC host. The volume is applied by the scalar
// reference; the byte swap has its AltiVec variant.
#include "player/convert/KernelChoice.h"

namespace {

using platform::InstructionSet;

constexpr ConvertKernel kConvertKernels[] = {
    {"scalar", InstructionSet::Baseline, ConvertChunk},
};

constexpr SwapKernel kSwapKernels[] = {
    {"scalar", InstructionSet::Baseline, SwapSamplesScalar},
    {"altivec", InstructionSet::Altivec, SwapSamplesVector},
};

}  // namespace

std::span<const ConvertKernel> BuiltConvertKernels() { return kConvertKernels; }
std::span<const SwapKernel> BuiltSwapKernels() { return kSwapKernels; }
