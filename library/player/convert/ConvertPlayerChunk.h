// The player's step for each chunk it plays: ConvertPlayerChunk converts
// the chunk as the build does it. All builds give the bytes of ConvertChunk
// (through the kernel chosen at start-up, see KernelChoice.h); the MorphOS
// 52.7 build takes fast paths when both channels are at full volume (the
// byte-swap routine its library base recorded) or both silent (a fill with
// zeros).
#pragma once

#include "frame/base/BuildProfile.h"
#include "player/convert/SwapSamples.h"

#include <cstdint>

// The two channel volumes of one chunk, read together once per chunk.
struct ChannelVolumes {
    std::uint8_t left;   // applies to the first sample of each pair
    std::uint8_t right;  // applies to the second
};

// Converts byteCount bytes (whole stereo pairs; a remainder is left alone)
// from the read buffer at source into the output buffer at destination.
// swapSamples is the routine of the library base; builds without fast paths
// never call it and may pass null.
void ConvertPlayerChunk(const void* source, void* destination, std::uint32_t byteCount, ChannelVolumes volumes,
                        SwapSamplesFunction swapSamples, const BuildProfile& profile = kProfile);
