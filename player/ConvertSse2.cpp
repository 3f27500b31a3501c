// ConvertChunk with SSE2, for x86_64 (little-endian: disc order is host
// order, so only the volume changes samples). Compiled with -msse2; it
// shares no inline code with other files.
//
// One unsigned high multiply per vector: with s biased to s + 32768 (an
// unsigned 16-bit value) and the factor v << 8, the high half of the product
// is floor((s + 32768) * v / 256) = floor(s * v / 256) + 128 * v, so
// subtracting 128 * v leaves s * v >> 8 exactly. A channel at full volume
// gets factor and offset 0, which makes its lanes 0, and its samples are
// merged in unchanged.
#include "player/ConvertChunk.h"
#include "player/VectorKernels.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr std::uint32_t kVectorBytes = 16;

enum class FullChannel { None, Some };

struct Constants {
    __m128i bias;      // flips the sign bit: s + 32768 as unsigned
    __m128i factors;   // v << 8 per lane, 0 for a full channel
    __m128i offsets;   // 128 * v per lane, 0 for a full channel
    __m128i keep;      // all ones in the lanes of a full channel
};

// The first sample of a pair sits in the low half of each 32-bit lane.
__m128i PerChannel(std::uint32_t first, std::uint32_t second) {
    return _mm_set1_epi32(static_cast<int>(second << 16 | first));
}

Constants MakeConstants(std::uint8_t firstVolume, std::uint8_t secondVolume) {
    const auto scaled = [](std::uint8_t volume) -> std::uint32_t { return volume == kFullVolume ? 0 : volume; };
    const auto kept = [](std::uint8_t volume) -> std::uint32_t { return volume == kFullVolume ? 0xFFFF : 0; };
    return {_mm_set1_epi16(static_cast<short>(0x8000)),
            PerChannel(scaled(firstVolume) << 8, scaled(secondVolume) << 8),
            PerChannel(scaled(firstVolume) * 128, scaled(secondVolume) * 128),
            PerChannel(kept(firstVolume), kept(secondVolume))};
}

template <FullChannel full>
__m128i Convert(__m128i samples, const Constants& constants) {
    const __m128i high = _mm_mulhi_epu16(_mm_xor_si128(samples, constants.bias), constants.factors);
    const __m128i scaled = _mm_sub_epi16(high, constants.offsets);
    if constexpr (full == FullChannel::None) return scaled;
    return _mm_or_si128(scaled, _mm_and_si128(samples, constants.keep));
}

template <FullChannel full>
void ConvertVector(const std::uint8_t* in, std::uint8_t* out, const Constants& constants) {
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Convert<full>(samples, constants));
}

// Whole vectors, four at a time while there are four; returns the bytes done.
template <FullChannel full>
std::uint32_t ConvertVectors(const std::uint8_t* in, std::uint8_t* out, std::uint32_t byteCount,
                             const Constants& constants) {
    constexpr std::uint32_t kStepBytes = 4 * kVectorBytes;
    std::uint32_t done = 0;
    for (; done + kStepBytes <= byteCount; done += kStepBytes) {
        ConvertVector<full>(in + done, out + done, constants);
        ConvertVector<full>(in + done + kVectorBytes, out + done + kVectorBytes, constants);
        ConvertVector<full>(in + done + 2 * kVectorBytes, out + done + 2 * kVectorBytes, constants);
        ConvertVector<full>(in + done + 3 * kVectorBytes, out + done + 3 * kVectorBytes, constants);
    }
    for (; done + kVectorBytes <= byteCount; done += kVectorBytes) ConvertVector<full>(in + done, out + done, constants);
    return done;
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
    const Constants constants = MakeConstants(firstVolume, secondVolume);
    const std::uint32_t done = firstVolume == kFullVolume || secondVolume == kFullVolume
                                   ? ConvertVectors<FullChannel::Some>(in, out, pairBytes, constants)
                                   : ConvertVectors<FullChannel::None>(in, out, pairBytes, constants);
    ConvertChunk(in + done, out + done, pairBytes - done, firstVolume, secondVolume);
}
