/*
 * Cuts the length to whole pairs, then fills the destination in one of three ways: byte swap, zero
 * fill or the chosen kernel.
 */
#include "player/convert/ConvertPlayerChunk.h"

#include "player/convert/KernelChoice.h"

#include <cstring>

void ConvertPlayerChunk(const void* source, void* destination, std::uint32_t byteCount, ChannelVolumes volumes,
                        SwapSamplesFunction swapSamples, const BuildProfile& profile) {
    const std::uint32_t pairBytes = byteCount / kSamplePairBytes * kSamplePairBytes;
    if (profile.conversionFastPaths) {
        if (volumes.left == kFullVolume && volumes.right == kFullVolume) {
            // Counts 16-bit samples, not bytes: 4096 bytes are 2048 samples.
            swapSamples(source, destination, pairBytes / 2);
            return;
        }
        if (volumes.left == kSilentVolume && volumes.right == kSilentVolume) {
            if (pairBytes > 0) std::memset(destination, 0, pairBytes);
            return;
        }
    }
    // Unequal volumes such as 255 and 0 come here even with fast paths.
    ChosenConvertChunk()(source, destination, pairBytes, volumes.left, volumes.right);
}
