// The frame-tagged signal: every stereo sample encodes its own position on
// the disc, position = LBA * 588 + sample index within the frame. The low 14
// bits of the position ride on the left channel, the next 14 on the right,
// each offset to a signed value in [-8192, 8191] (a peak of -12 dBFS: an
// infrasonic sawtooth on the left, slow steps on the right). Positions reach
// 2^28 samples, past the 99:59:74 of the longest disc.
//
// A checker that knows where a stream should start can therefore tell, for
// any sample, whether it is the right one, and if not, which one it is:
// a skipped, repeated or corrupted frame shows at its first sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace discmaker {

inline constexpr std::uint32_t kSamplesPerFrame = 588;
inline constexpr std::uint32_t kBytesPerFrame = kSamplesPerFrame * 4;
inline constexpr std::uint64_t kTagPositions = std::uint64_t(1) << 28;

struct StereoSample {
    std::int16_t left;
    std::int16_t right;
    bool operator==(const StereoSample&) const = default;
};

constexpr std::uint64_t TagPosition(std::uint32_t lba, std::uint32_t sampleInFrame) {
    return std::uint64_t(lba) * kSamplesPerFrame + sampleInFrame;
}

constexpr StereoSample TagSample(std::uint64_t position) {
    return {std::int16_t(std::int32_t(position & 0x3FFF) - 8192),
            std::int16_t(std::int32_t((position >> 14) & 0x3FFF) - 8192)};
}

// The position a sample encodes, or nothing when it is no tag (silence, say).
constexpr std::optional<std::uint64_t> DecodeTagSample(StereoSample sample) {
    if (sample.left < -8192 || sample.left > 8191 || sample.right < -8192 || sample.right > 8191) return std::nullopt;
    return std::uint64_t(sample.left + 8192) | (std::uint64_t(sample.right + 8192) << 14);
}

// Tagged frames as a BIN holds them: 16-bit little-endian, left first.
// bytes.size() must be a multiple of 4; the first sample is frame firstLba's.
void WriteTaggedBytes(std::uint32_t firstLba, std::span<std::uint8_t> bytes);

struct TagMismatch {
    std::uint64_t sampleIndex = 0;  // in the checked stream
    std::uint64_t expectedPosition = 0;
    std::optional<std::uint64_t> foundPosition;  // nothing: not a tag at all
    StereoSample found{};
    // e.g. "sample 1176 of the stream: expected LBA 2 sample 0, found LBA 1
    // sample 0 (a frame played again)".
    std::string Describe() const;
};

// Checks little-endian bytes (a BIN, a READ CD reply) that should hold the
// tagged frames from firstLba on; returns the first wrong sample.
std::optional<TagMismatch> VerifyTaggedBytes(std::span<const std::uint8_t> bytes, std::uint32_t firstLba);

// The same for interleaved host-order samples (left, right, left ...) that
// should start at firstPosition.
std::optional<TagMismatch> VerifyTaggedSamples(std::span<const std::int16_t> samples, std::uint64_t firstPosition);

}  // namespace discmaker
