// ConvertChunk with AVX2, for x86_64 (little-endian: disc order is host
// order, so only the volume changes samples). Compiled with -mavx2.
#include "player/convert/ConvertX86Vectors.h"
#include "player/convert/VectorKernels.h"

#include <immintrin.h>

namespace {

// The 256-bit operations ConvertChunkWith is instantiated with; one vector holds sixteen samples,
// or eight stereo pairs.
struct Avx2 {
    using Vector = __m256i;
    static constexpr std::uint32_t kBytes = 32;

    // Unaligned access, as in Store, so neither buffer has to start on a 32-byte boundary.
    static Vector Load(const std::uint8_t* in) { return _mm256_loadu_si256(reinterpret_cast<const Vector*>(in)); }
    static void Store(std::uint8_t* out, Vector v) { _mm256_storeu_si256(reinterpret_cast<Vector*>(out), v); }
    static Vector Broadcast16(std::uint16_t value) { return _mm256_set1_epi16(static_cast<short>(value)); }
    static Vector Broadcast32(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
    // Keeps the upper 16 bits of each 32-bit product: 1000 times 32768 gives 500, the same as 1000
    // * 128 >> 8.
    static Vector MultiplyHighUnsigned(Vector a, Vector b) { return _mm256_mulhi_epu16(a, b); }
    static Vector Xor(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
    static Vector Subtract(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
    static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
};

}  // namespace

// Needs a CPU with AVX2, since these instructions fault on one without it; the choice has to be
// made before the call.
void ConvertChunkAvx2(const void* source, void* destination, std::uint32_t byteCount, std::uint8_t firstVolume,
                      std::uint8_t secondVolume) {
    ConvertChunkWith<Avx2>(source, destination, byteCount, firstVolume, secondVolume);
}
