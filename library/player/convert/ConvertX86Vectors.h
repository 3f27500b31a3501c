// The vector loop of the x86_64 ConvertChunk kernels, written once over the
// operations of an instruction set. Each kernel file defines its set's
// operations and includes this; everything here has internal linkage, so
// every file compiles its own copy with its own flags and the linker can
// never hand one set's code to a caller of another.
//
// One unsigned high multiply per vector: with s biased to s + 32768 (an
// unsigned 16-bit value) and the factor v << 8, the high half of the product
// is floor((s + 32768) * v / 256) = floor(s * v / 256) + 128 * v, so
// subtracting 128 * v leaves s * v >> 8 exactly. A channel at full volume
// gets factor and offset 0, which makes its lanes 0, and its samples are
// merged in unchanged.
//
// An instruction set provides: Vector, kBytes, Load, Store, Broadcast16,
// Broadcast32, MultiplyHighUnsigned, Xor, Subtract, Or, And.
#pragma once

#include "player/convert/ConvertChunk.h"

#include <cstdint>
#include <cstring>

namespace {

enum class FullChannel { None, Some };

template <typename Isa> struct Constants {
    typename Isa::Vector bias;     // flips the sign bit: s + 32768 as unsigned
    typename Isa::Vector factors;  // v << 8 per lane, 0 for a full channel
    typename Isa::Vector offsets;  // 128 * v per lane, 0 for a full channel
    typename Isa::Vector keep;     // all ones in the lanes of a full channel
};

// The first sample of a pair sits in the low half of each 32-bit lane.
template <typename Isa> typename Isa::Vector PerChannel(std::uint32_t first, std::uint32_t second) {
    return Isa::Broadcast32(second << 16 | first);
}

template <typename Isa> Constants<Isa> MakeConstants(std::uint8_t firstVolume, std::uint8_t secondVolume) {
    const auto scaled = [](std::uint8_t volume) -> std::uint32_t { return volume == kFullVolume ? 0 : volume; };
    const auto kept = [](std::uint8_t volume) -> std::uint32_t { return volume == kFullVolume ? 0xFFFF : 0; };
    return {Isa::Broadcast16(0x8000), PerChannel<Isa>(scaled(firstVolume) << 8, scaled(secondVolume) << 8),
            PerChannel<Isa>(scaled(firstVolume) * 128, scaled(secondVolume) * 128),
            PerChannel<Isa>(kept(firstVolume), kept(secondVolume))};
}

template <typename Isa, FullChannel full>
void ConvertVector(const std::uint8_t* in, std::uint8_t* out, const Constants<Isa>& constants) {
    const auto samples = Isa::Load(in);
    const auto high = Isa::MultiplyHighUnsigned(Isa::Xor(samples, constants.bias), constants.factors);
    const auto scaled = Isa::Subtract(high, constants.offsets);
    if constexpr (full == FullChannel::None) {
        Isa::Store(out, scaled);
    } else {
        Isa::Store(out, Isa::Or(scaled, Isa::And(samples, constants.keep)));
    }
}

// Whole vectors, four at a time while there are four; returns the bytes done.
template <typename Isa, FullChannel full>
std::uint32_t ConvertVectors(const std::uint8_t* in, std::uint8_t* out, std::uint32_t byteCount,
                             const Constants<Isa>& constants) {
    constexpr std::uint32_t kVectorBytes = Isa::kBytes;
    constexpr std::uint32_t kStepBytes = 4 * kVectorBytes;
    std::uint32_t done = 0;
    for (; done + kStepBytes <= byteCount; done += kStepBytes) {
        ConvertVector<Isa, full>(in + done, out + done, constants);
        ConvertVector<Isa, full>(in + done + kVectorBytes, out + done + kVectorBytes, constants);
        ConvertVector<Isa, full>(in + done + 2 * kVectorBytes, out + done + 2 * kVectorBytes, constants);
        ConvertVector<Isa, full>(in + done + 3 * kVectorBytes, out + done + 3 * kVectorBytes, constants);
    }
    for (; done + kVectorBytes <= byteCount; done += kVectorBytes) {
        ConvertVector<Isa, full>(in + done, out + done, constants);
    }
    return done;
}

// ConvertChunk over whole vectors of the set, the scalar rule for the rest.
template <typename Isa>
void ConvertChunkWith(const void* source, void* destination, std::uint32_t byteCount, std::uint8_t firstVolume,
                      std::uint8_t secondVolume) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint32_t pairBytes = byteCount / kSamplePairBytes * kSamplePairBytes;
    if (firstVolume == kFullVolume && secondVolume == kFullVolume) {
        if (pairBytes > 0) std::memcpy(out, in, pairBytes);
        return;
    }
    const Constants<Isa> constants = MakeConstants<Isa>(firstVolume, secondVolume);
    const std::uint32_t done = firstVolume == kFullVolume || secondVolume == kFullVolume
                                   ? ConvertVectors<Isa, FullChannel::Some>(in, out, pairBytes, constants)
                                   : ConvertVectors<Isa, FullChannel::None>(in, out, pairBytes, constants);
    ConvertChunk(in + done, out + done, pairBytes - done, firstVolume, secondVolume);
}

}  // namespace
