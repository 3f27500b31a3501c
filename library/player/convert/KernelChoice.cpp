/*
 * Walks this host's kernel table once and keeps the resulting function pointer for later callers.
 */
#include "player/convert/KernelChoice.h"

namespace {

ConvertFunction ChooseConvertChunk() {
    ConvertFunction chosen = ConvertChunk;
    // No early exit: the last runnable entry wins, so scalar, sse2, avx2 without AVX2 support
    // yields sse2.
    for (const ConvertKernel& kernel : BuiltConvertKernels()) {
        if (KernelRuns(kernel)) chosen = kernel.convert;
    }
    return chosen;
}

}  // namespace

bool KernelRuns(const ConvertKernel& kernel) { return platform::ProcessorSupports(kernel.needs); }
bool KernelRuns(const SwapKernel& kernel) { return platform::ProcessorSupports(kernel.needs); }

ConvertFunction ChosenConvertChunk() {
    static const ConvertFunction chosen = ChooseConvertChunk();
    return chosen;
}
