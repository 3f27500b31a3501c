// The kernels of a little-endian host without vector kernels of its own.
#include "player/convert/KernelChoice.h"

namespace {

using platform::InstructionSet;

constexpr ConvertKernel kConvertKernels[] = {
    {"scalar", InstructionSet::Baseline, ConvertChunk},
};

constexpr SwapKernel kSwapKernels[] = {
    {"scalar", InstructionSet::Baseline, SwapSamplesScalar},
    {"copy", InstructionSet::Baseline, SwapSamplesVector},
};

}  // namespace

std::span<const ConvertKernel> BuiltConvertKernels() { return kConvertKernels; }
std::span<const SwapKernel> BuiltSwapKernels() { return kSwapKernels; }
