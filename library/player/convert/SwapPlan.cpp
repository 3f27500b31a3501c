/*
 * Splits a sample count into head, vector part and tail, which always add up to that count.
 */
#include "player/convert/SwapPlan.h"

SwapPlan PlanSwap(const void* source, const void* destination, std::uint32_t sampleCount) {
    const auto misalignment = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(source) % kVectorAlignment);
    const bool equallyPlaced = reinterpret_cast<std::uintptr_t>(destination) % kVectorAlignment == misalignment;
    const bool worthAligning = misalignment % 2 == 0 && sampleCount >= kMinimumSamplesToAlign;
    if (!equallyPlaced || (misalignment != 0 && !worthAligning)) return {sampleCount, 0, 0};

    // Bytes up to the next 16-byte boundary, halved into samples: misalignment 6 gives a head of
    // 5, and 100 samples split into 5, 64 and 31.
    const std::uint32_t head = misalignment == 0 ? 0 : (kVectorAlignment - misalignment) / 2;
    const std::uint32_t rest = sampleCount - head;
    const std::uint32_t vector = rest / kVectorPassSamples * kVectorPassSamples;
    return {head, vector, rest - vector};
}
