// ConvertChunk with SSE2, for x86_64 (little-endian: disc order is host
// order, so only the volume changes samples). Compiled with -msse2.
#include "player/convert/ConvertX86Vectors.h"
#include "player/convert/VectorKernels.h"

#include <emmintrin.h>

namespace {

// The 128-bit operations ConvertChunkWith is instantiated with; one vector holds four stereo
// pairs.
struct Sse2 {
    using Vector = __m128i;
    static constexpr std::uint32_t kBytes = 16;

    static Vector Load(const std::uint8_t* in) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(in)); }
    static void Store(std::uint8_t* out, Vector v) { _mm_storeu_si128(reinterpret_cast<Vector*>(out), v); }
    static Vector Broadcast16(std::uint16_t value) { return _mm_set1_epi16(static_cast<short>(value)); }
    // The low half comes first in memory: 0x00020001 gives the 16-bit lanes 1, 2, 1, 2 and so on,
    // so each half meets one channel.
    static Vector Broadcast32(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    // Lanes count as unsigned, so a negative sample enters as itself plus 65536: -1000 times 32768
    // gives 32268, which is 32768 above the signed result of -500.
    static Vector MultiplyHighUnsigned(Vector a, Vector b) { return _mm_mulhi_epu16(a, b); }
    static Vector Xor(Vector a, Vector b) { return _mm_xor_si128(a, b); }
    // Wraps modulo 65536 in each lane instead of saturating: 32268 minus 32768 leaves the bits of
    // -500.
    static Vector Subtract(Vector a, Vector b) { return _mm_sub_epi16(a, b); }
    static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
};

}  // namespace

void ConvertChunkSse2(const void* source, void* destination, std::uint32_t byteCount, std::uint8_t firstVolume,
                      std::uint8_t secondVolume) {
    ConvertChunkWith<Sse2>(source, destination, byteCount, firstVolume, secondVolume);
}
