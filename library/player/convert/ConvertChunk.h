// The conversion of one chunk of samples with a volume per channel.
// ConvertChunk is the scalar reference that defines it; every faster kernel
// matches it bit for bit, and the player calls whichever was chosen.
#pragma once

#include <cstdint>

// Converts byteCount / 4 stereo pairs of 16-bit samples from disc order
// (least significant byte first) at source into host order at destination,
// applying firstVolume to the first sample of each pair (left) and
// secondVolume to the second (right). Per sample s and volume v: 255 copies
// s exactly, 0 gives 0, 1 to 254 gives s * v shifted right arithmetically by
// 8. A remainder of fewer than 4 bytes is neither read nor written. Source and
// destination do not overlap.
void ConvertChunk(const void* source, void* destination, std::uint32_t byteCount, std::uint8_t firstVolume,
                  std::uint8_t secondVolume);

// ConvertChunk or one of its faster kernels.
using ConvertFunction = void (*)(const void* source, void* destination, std::uint32_t byteCount,
                                 std::uint8_t firstVolume, std::uint8_t secondVolume);

inline constexpr std::uint32_t kSamplePairBytes = 4;
inline constexpr std::uint8_t kFullVolume = 255;
inline constexpr std::uint8_t kSilentVolume = 0;
