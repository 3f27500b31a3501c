// How the vector SwapSamples divides a call between the scalar variant and
// its vector loop. The vector loop works on 16-byte aligned blocks of 32
// samples, so it needs source and destination equally placed within 16
// bytes, on a sample boundary, and enough samples to be worth aligning.
#pragma once

#include <cstdint>

struct SwapPlan {
    std::uint32_t scalarHead;     // swapped first by the scalar variant
    std::uint32_t vectorSamples;  // then by the vector loop, a multiple of 32
    std::uint32_t scalarTail;     // then the rest by the scalar variant
};

inline constexpr std::uint32_t kVectorAlignment = 16;
inline constexpr std::uint32_t kVectorPassSamples = 32;
// Below this count a misaligned call is not worth aligning.
inline constexpr std::uint32_t kMinimumSamplesToAlign = 40;

// A call that the vector loop cannot take goes to the scalar variant whole:
// its plan is all head.
SwapPlan PlanSwap(const void* source, const void* destination, std::uint32_t sampleCount);
