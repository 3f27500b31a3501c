#include "player/convert/SwapSamples.h"

#include "player/convert/SampleOrder.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::uint32_t kSampleBytes = 2;
constexpr std::uint32_t kSamplesPerStep = 8;
constexpr std::uint32_t kPrefetchDistance = 32;

void SwapOne(const std::uint8_t* source, std::uint8_t* destination) { StoreHost16(destination, LoadLittle16(source)); }

// Two samples loaded as one 32-bit disc-order word hold the first sample in
// the low half. A big-endian host wants it in the high half: rotating by 16
// moves each half into place with its bytes swapped.
std::uint32_t PairToHost(std::uint32_t littleWord) {
    if constexpr (std::endian::native == std::endian::big) return std::rotl(littleWord, 16);
    return littleWord;
}

void SwapEight(const std::uint8_t* source, std::uint8_t* destination) {
    for (std::uint32_t word = 0; word < 4; ++word) {
        StoreHost32(destination + 4 * word, PairToHost(LoadLittle32(source + 4 * word)));
    }
}

}  // namespace

void SwapSamplesScalar(const void* source, void* destination, std::uint32_t sampleCount) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(destination);
    if (sampleCount == 0) return;
    // Disc order is a little-endian host's own: there is nothing to swap,
    // and the C library's copy is the fastest way to move the samples.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, in, std::size_t{sampleCount} * kSampleBytes);
        return;
    }
    // Word stores need a destination on a 4-byte boundary.
    if (reinterpret_cast<std::uintptr_t>(out) % 4 != 0) {
        SwapOne(in, out);
        in += kSampleBytes;
        out += kSampleBytes;
        --sampleCount;
    }
    for (; sampleCount >= kSamplesPerStep; sampleCount -= kSamplesPerStep) {
        __builtin_prefetch(in + kPrefetchDistance);
        SwapEight(in, out);
        in += kSamplesPerStep * kSampleBytes;
        out += kSamplesPerStep * kSampleBytes;
    }
    for (; sampleCount > 0; --sampleCount) {
        SwapOne(in, out);
        in += kSampleBytes;
        out += kSampleBytes;
    }
}
