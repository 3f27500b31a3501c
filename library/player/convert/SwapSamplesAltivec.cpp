// The AltiVec variant of SwapSamples. This is the only file compiled for
// AltiVec, and it holds nothing that other files could share: a processor
// without AltiVec never runs any of it. Everything outside the vector loop
// (the aligning head, the tail, calls the loop cannot take) goes to the
// scalar variant, as PlanSwap divides the call.
#include "player/convert/SwapPlan.h"
#include "player/convert/SwapSamples.h"

#include <cstdint>

#include <altivec.h>
// altivec.h defines these words as macros, which clash with C++.
#undef vector
#undef pixel
#undef bool

namespace {

using ByteVector = __vector unsigned char;

constexpr int kPassBytes = 64;
constexpr int kPrefetchDistance = 128;
// Data-stream control: one block of four 16-byte vectors.
constexpr int kPrefetchControl = (4 << 24) | (1 << 16) | kPassBytes;
constexpr int kPrefetchStream = 0;

// Four aligned vectors per pass, each with the two bytes of every 16-bit
// element exchanged.
void SwapPasses(const unsigned char* in, unsigned char* out, std::uint32_t passes) {
    const ByteVector swapBytes = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
    for (; passes > 0; --passes) {
        vec_dst(in + kPrefetchDistance, kPrefetchControl, kPrefetchStream);
        const ByteVector a = vec_ld(0, in);
        const ByteVector b = vec_ld(16, in);
        const ByteVector c = vec_ld(32, in);
        const ByteVector d = vec_ld(48, in);
        vec_st(vec_perm(a, a, swapBytes), 0, out);
        vec_st(vec_perm(b, b, swapBytes), 16, out);
        vec_st(vec_perm(c, c, swapBytes), 32, out);
        vec_st(vec_perm(d, d, swapBytes), 48, out);
        in += kPassBytes;
        out += kPassBytes;
    }
    vec_dss(kPrefetchStream);
}

}  // namespace

void SwapSamplesVector(const void* source, void* destination, std::uint32_t sampleCount) {
    const SwapPlan plan = PlanSwap(source, destination, sampleCount);
    const auto* in = static_cast<const unsigned char*>(source);
    auto* out = static_cast<unsigned char*>(destination);

    SwapSamplesScalar(in, out, plan.scalarHead);
    in += 2 * plan.scalarHead;
    out += 2 * plan.scalarHead;
    if (plan.vectorSamples > 0) {
        SwapPasses(in, out, plan.vectorSamples / kVectorPassSamples);
        in += 2 * plan.vectorSamples;
        out += 2 * plan.vectorSamples;
    }
    SwapSamplesScalar(in, out, plan.scalarTail);
}
