// The vector variant of SwapSamples on a little-endian host: disc order is
// the host's order, so the samples are copied, at the speed of the C
// library's vector copy.
#include "player/convert/SwapSamples.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "a copy converts only on a little-endian host");

void SwapSamplesVector(const void* source, void* destination, std::uint32_t sampleCount) {
    if (sampleCount == 0) return;
    std::memcpy(destination, source, std::size_t{sampleCount} * 2);
}
