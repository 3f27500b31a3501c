/*
 * Writes and checks a test signal in which a stereo sample spells out its own disc position. The
 * writer and both checkers count up from a starting position, one per sample, and take the wanted
 * value from TagSample. A check stops at the first difference and returns a TagMismatch, whose
 * Describe turns the two positions into a diagnosis.
 */
#include "tools/discmaker/FrameTag.h"

namespace discmaker {
namespace {

// Position 1176 gives "LBA 2 sample 0", since 1176 / 588 is 2 with nothing left over.
std::string Where(std::uint64_t position) {
    return "LBA " + std::to_string(position / kSamplesPerFrame) + " sample " +
           std::to_string(position % kSamplesPerFrame);
}

std::optional<TagMismatch> Check(std::uint64_t index, std::uint64_t expected, StereoSample sample) {
    if (sample == TagSample(expected)) return std::nullopt;
    return TagMismatch{index, expected, DecodeTagSample(sample), sample};
}

}  // namespace

void WriteTaggedBytes(std::uint32_t firstLba, std::span<std::uint8_t> bytes) {
    const std::uint64_t first = TagPosition(firstLba, 0);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const StereoSample sample = TagSample(first + i / 4);
        bytes[i] = std::uint8_t(sample.left);
        // The shift works on the unsigned bit pattern: -8192 is 0xE000 and is stored as 00 E0.
        bytes[i + 1] = std::uint8_t(std::uint16_t(sample.left) >> 8);
        bytes[i + 2] = std::uint8_t(sample.right);
        bytes[i + 3] = std::uint8_t(std::uint16_t(sample.right) >> 8);
    }
}

std::string TagMismatch::Describe() const {
    std::string text = "sample " + std::to_string(sampleIndex) + " of the stream: expected " + Where(expectedPosition);
    // Silence has to be tested before foundPosition: 0 lies inside the tag range, so a silent
    // sample also decodes, to position 134225920.
    if (found == StereoSample{0, 0}) return text + ", found silence";
    if (!foundPosition) return text + ", found a sample that is no frame tag (corrupted)";
    text += ", found " + Where(*foundPosition);
    // Whole frames out of place keep their sample index; anything else is damage.
    if (*foundPosition % kSamplesPerFrame != expectedPosition % kSamplesPerFrame) {
        return text + " (corrupted, or shifted by part of a frame)";
    }
    if (*foundPosition < expectedPosition) return text + " (frames repeated)";
    return text + " (frames skipped)";
}

std::optional<TagMismatch> VerifyTaggedBytes(std::span<const std::uint8_t> bytes, std::uint32_t firstLba) {
    const std::uint64_t first = TagPosition(firstLba, 0);
    // A tail of fewer than 4 bytes is not compared.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const StereoSample sample{std::int16_t(bytes[i] | (bytes[i + 1] << 8)),
                                  std::int16_t(bytes[i + 2] | (bytes[i + 3] << 8))};
        if (auto mismatch = Check(i / 4, first + i / 4, sample)) return mismatch;
    }
    return std::nullopt;
}

std::optional<TagMismatch> VerifyTaggedSamples(std::span<const std::int16_t> samples, std::uint64_t firstPosition) {
    for (std::size_t i = 0; i + 2 <= samples.size(); i += 2) {
        if (auto mismatch = Check(i / 2, firstPosition + i / 2, {samples[i], samples[i + 1]})) return mismatch;
    }
    return std::nullopt;
}

}  // namespace discmaker
