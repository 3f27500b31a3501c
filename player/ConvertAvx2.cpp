// ConvertChunk with AVX2, for x86_64 (little-endian: disc order is host
// order, so only the volume changes samples). Compiled with -mavx2; it
// shares no inline code with other files.
//
// Each sample s is multiplied by its channel's factor m, 256 for full volume
// (s * 256 >> 8 is s exactly) and the volume itself otherwise (0 gives 0).
// The low and high 16-bit halves of the 32-bit product give bits 8 to 23,
// which is s * m >> 8; the result always fits 16 bits.
#include "player/ConvertChunk.h"
#include "player/VectorKernels.h"

#include <immintrin.h>

#include <cstring>

namespace {

constexpr std::uint32_t kVectorBytes = 32;

__m256i ChannelFactors(std::uint8_t firstVolume, std::uint8_t secondVolume) {
    const auto factor = [](std::uint8_t volume) -> std::uint32_t { return volume == kFullVolume ? 256 : volume; };
    // The first sample of a pair sits in the low half of each 32-bit lane.
    return _mm256_set1_epi32(static_cast<int>(factor(secondVolume) << 16 | factor(firstVolume)));
}

__m256i Scale(__m256i samples, __m256i factors) {
    const __m256i low = _mm256_mullo_epi16(samples, factors);
    const __m256i high = _mm256_mulhi_epi16(samples, factors);
    return _mm256_or_si256(_mm256_slli_epi16(high, 8), _mm256_srli_epi16(low, 8));
}

}  // namespace

void ConvertChunkAvx2(const void* source, void* destination, std::uint32_t byteCount,
                      std::uint8_t firstVolume, std::uint8_t secondVolume) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint32_t pairBytes = byteCount / kSamplePairBytes * kSamplePairBytes;
    if (firstVolume == kFullVolume && secondVolume == kFullVolume) {
        if (pairBytes > 0) std::memcpy(out, in, pairBytes);
        return;
    }
    const __m256i factors = ChannelFactors(firstVolume, secondVolume);
    std::uint32_t done = 0;
    for (; done + kVectorBytes <= pairBytes; done += kVectorBytes) {
        const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), Scale(samples, factors));
    }
    ConvertChunk(in + done, out + done, pairBytes - done, firstVolume, secondVolume);
}
