// The Q sub-channel an image drive delivers beside each frame, made from the
// image: position frames (ADR 1: track, index, the time within the track,
// counting down in a pregap, and the absolute time), the catalog number
// (ADR 2) once in every 100 frames when the disc has one, and in an audio
// track with an ISRC that ISRC (ADR 3) once in every 100 frames from the
// track's start on. Every frame ends in its CRC, stored inverted. The raw
// P-W form carries the frame in bit 6 of 96 bytes.
#pragma once

#include "system/devices/drive/DiscImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace drive {

using QFrameBytes = std::array<std::uint8_t, 12>;

inline constexpr std::size_t kRawSubChannelBytes = 96;

// Writes the CRC of bytes 0-9, inverted, into bytes 10-11.
QFrameBytes SealQFrame(QFrameBytes frame);

// The Q frame at lba, which lies before the disc's lead-out.
QFrameBytes QFrameAt(const DiscImage& disc, std::uint32_t lba);

// The 96 raw P-W bytes that carry q: Q in bit 6 of each byte, MSB first. The
// other channels hold a fixed pattern (P set, R-W counting) that a reader
// must mask off.
void InterleaveQ(const QFrameBytes& q, std::span<std::uint8_t, kRawSubChannelBytes> raw);

}  // namespace drive
