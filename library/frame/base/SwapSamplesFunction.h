// The type of a routine that turns 16-bit samples from disc order (least
// significant byte first) into the host's order. The MorphOS 52.7 base
// records one; the player provides the routines.
#pragma once

#include <cstdint>

using SwapSamplesFunction = void (*)(const void* source, void* destination, std::uint32_t sampleCount);
