// The set of conversion kernels built for this host, and the one chosen
// among them at start-up for the processor it runs on. Every kernel of a
// kind gives the same bytes; they differ in speed and in the instruction set
// they need. The scalar reference is first in each table, the others follow
// in rising order of preference.
#pragma once

#include "platform/Processor.h"
#include "player/convert/ConvertChunk.h"
#include "player/convert/SwapSamples.h"

#include <span>
#include <string_view>

struct ConvertKernel {
    std::string_view name;
    platform::InstructionSet needs;
    ConvertFunction convert;
};

struct SwapKernel {
    std::string_view name;
    platform::InstructionSet needs;
    SwapSamplesFunction swap;
};

// The tables of this host (one source file per kind of host defines them).
std::span<const ConvertKernel> BuiltConvertKernels();
std::span<const SwapKernel> BuiltSwapKernels();

// Whether this processor runs the kernel.
bool KernelRuns(const ConvertKernel& kernel);
bool KernelRuns(const SwapKernel& kernel);

// The most preferred ConvertChunk kernel that this processor runs, chosen
// on the first call and kept.
ConvertFunction ChosenConvertChunk();
