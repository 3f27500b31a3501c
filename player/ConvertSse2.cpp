// ConvertChunk with SSE2, for x86_64 (little-endian: disc order is host
// order, so only the volume changes samples). Compiled with -msse2; it
// shares no inline code with other files.
//
// Each sample s is multiplied by its channel's factor m, 256 for full volume
// (s * 256 >> 8 is s exactly) and the volume itself otherwise (0 gives 0).
// The low and high 16-bit halves of the 32-bit product give bits 8 to 23,
// which is s * m >> 8; the result always fits 16 bits.
#include "player/ConvertChunk.h"
#include "player/VectorKernels.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr std::uint32_t kVectorBytes = 16;

__m128i ChannelFactors(std::uint8_t firstVolume, std::uint8_t secondVolume) {
    const auto factor = [](std::uint8_t volume) -> std::uint32_t { return volume == kFullVolume ? 256 : volume; };
    // The first sample of a pair sits in the low half of each 32-bit lane.
    return _mm_set1_epi32(static_cast<int>(factor(secondVolume) << 16 | factor(firstVolume)));
}

__m128i Scale(__m128i samples, __m128i factors) {
    const __m128i low = _mm_mullo_epi16(samples, factors);
    const __m128i high = _mm_mulhi_epi16(samples, factors);
    return _mm_or_si128(_mm_slli_epi16(high, 8), _mm_srli_epi16(low, 8));
}

}  // namespace

void ConvertChunkSse2(const void* source, void* destination, std::uint32_t byteCount,
                      std::uint8_t firstVolume, std::uint8_t secondVolume) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint32_t pairBytes = byteCount / kSamplePairBytes * kSamplePairBytes;
    if (firstVolume == kFullVolume && secondVolume == kFullVolume) {
        if (pairBytes > 0) std::memcpy(out, in, pairBytes);
        return;
    }
    const __m128i factors = ChannelFactors(firstVolume, secondVolume);
    std::uint32_t done = 0;
    for (; done + kVectorBytes <= pairBytes; done += kVectorBytes) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), Scale(samples, factors));
    }
    ConvertChunk(in + done, out + done, pairBytes - done, firstVolume, secondVolume);
}
