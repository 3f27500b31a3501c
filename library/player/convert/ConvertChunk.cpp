/*
 * Converts a chunk in two passes over the same pairs, first the left samples, then the right ones
 * two bytes further on, each pass with its own volume. Every sample is loaded in disc order,
 * scaled and stored in host order.
 */
#include "player/convert/ConvertChunk.h"

#include "player/convert/SampleOrder.h"

namespace {

std::int16_t ScaleSample(std::int16_t sample, std::uint8_t volume) {
    switch (volume) {
    case kFullVolume: return sample;  // full volume is exact, not 255/256
    case kSilentVolume: return 0;
    // The product is an int, so it cannot overflow, and the shift rounds down: -3 at volume 128 is
    // -384 >> 8 = -2, not -1.
    default: return static_cast<std::int16_t>((sample * volume) >> 8);
    }
}

// One channel: the sample at the start of every pair from here on.
void ConvertChannel(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t pairCount,
                    std::uint8_t volume) {
    for (std::uint32_t pair = 0; pair < pairCount; ++pair) {
        const std::uint32_t offset = pair * kSamplePairBytes;
        StoreHost16(destination + offset, ScaleSample(LoadLittle16(source + offset), volume));
    }
}

}  // namespace

void ConvertChunk(const void* source, void* destination, std::uint32_t byteCount, std::uint8_t firstVolume,
                  std::uint8_t secondVolume) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint32_t pairCount = byteCount / kSamplePairBytes;
    ConvertChannel(in, out, pairCount, firstVolume);
    ConvertChannel(in + 2, out + 2, pairCount, secondVolume);
}
