#include "tools/tunavox/TrackChecksums.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tunavox::tool {
namespace {

constexpr std::size_t kPieceSamples = 4096;  // the stack buffer of the byte-order and zero-dropping passes

// zlib's CRC-32, through libdeflate, which folds it with the processor's
// carry-less multiply: several times faster on the player's task, where a
// render computes it twice over every sample.
std::uint32_t Crc(std::uint32_t crc, std::span<const std::int16_t> samples) {
    return libdeflate_crc32(crc, samples.data(), samples.size_bytes());
}

// Whether any sample is 0, four samples a word: a 16-bit lane that is 0
// is the only one whose top bit a borrow sets where the lane's own is
// clear, whatever the byte order. The words of a piece are folded together
// before the one test, so the loop has no branch in it.
bool HasZeroSample(std::span<const std::int16_t> samples) {
    constexpr std::uint64_t kLow = 0x0001000100010001;
    constexpr std::uint64_t kHigh = 0x8000800080008000;
    constexpr std::size_t kWordSamples = sizeof(std::uint64_t) / sizeof(std::int16_t);
    const std::size_t whole = samples.size() - samples.size() % kWordSamples;
    std::uint64_t zeroLanes = 0;
    for (std::size_t i = 0; i < whole; i += kWordSamples) {
        std::uint64_t word;
        std::memcpy(&word, samples.data() + i, sizeof word);
        zeroLanes |= (word - kLow) & ~word & kHigh;
    }
    bool zero = zeroLanes != 0;
    for (std::size_t i = whole; i < samples.size(); ++i) zero |= samples[i] == 0;
    return zero;
}

std::int16_t SwappedBytes(std::int16_t sample) {
    const auto bits = std::uint16_t(sample);
    return std::int16_t(std::uint16_t(bits << 8 | bits >> 8));
}

// CRC-32 over the samples as little-endian bytes, whatever the host's order.
std::uint32_t CrcLittleEndian(std::uint32_t crc, std::span<const std::int16_t> samples) {
    if constexpr (std::endian::native == std::endian::little) return Crc(crc, samples);
    std::array<std::int16_t, kPieceSamples> piece;
    while (!samples.empty()) {
        const std::size_t count = std::min(samples.size(), piece.size());
        for (std::size_t i = 0; i < count; ++i) piece[i] = SwappedBytes(samples[i]);
        crc = Crc(crc, std::span(piece.data(), count));
        samples = samples.subspan(count);
    }
    return crc;
}

// A piece without zero samples, as most of a track's are, is summed where
// it lies; only a piece with zeros is copied without them first.
std::uint32_t CrcWithoutZeros(std::uint32_t crc, std::span<const std::int16_t> samples) {
    std::array<std::int16_t, kPieceSamples> piece;
    while (!samples.empty()) {
        const std::size_t count = std::min(samples.size(), piece.size());
        if (!HasZeroSample(samples.first(count))) {
            crc = CrcLittleEndian(crc, samples.first(count));
            samples = samples.subspan(count);
            continue;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            piece[kept] = samples[i];
            kept += samples[i] != 0;
        }
        crc = CrcLittleEndian(crc, std::span(piece.data(), kept));
        samples = samples.subspan(count);
    }
    return crc;
}

}  // namespace

void AccurateRipSum(std::span<const std::int16_t> interleaved, std::uint32_t first, std::uint32_t& low,
                    std::uint32_t& high) {
    const std::size_t frames = interleaved.size() / 2;
    std::uint32_t lowSum = low;
    std::uint32_t highSum = high;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint32_t word = std::uint32_t(std::uint16_t(interleaved[2 * i])) |
                                   std::uint32_t(std::uint16_t(interleaved[2 * i + 1])) << 16;
        const std::uint64_t product = std::uint64_t(word) * std::uint32_t(first + i);
        lowSum += std::uint32_t(product);
        highSum += std::uint32_t(product >> 32);
    }
    low = lowSum;
    high = highSum;
}

TrackChecksummer::TrackChecksummer(AudioPosition position, std::uint64_t frames)
    : firstCounted_(position.index == 1 ? kAccurateRipSkippedAtStart + 1 : 1),
      lastCounted_(position.index == position.count
                       ? (frames > kAccurateRipSkippedAtEnd ? frames - kAccurateRipSkippedAtEnd : 0)
                       : UINT64_MAX),
      crc_(libdeflate_crc32(0, nullptr, 0)),
      crcSkipZero_(crc_) {}

void TrackChecksummer::Add(std::span<const std::int16_t> interleaved) {
    AddAccurateRip(interleaved);
    AddCrc(interleaved);
    next_ += interleaved.size() / 2;
}

// Only the frames inside the window are summed, so the loop itself has no
// test in it.
void TrackChecksummer::AddAccurateRip(std::span<const std::int16_t> interleaved) {
    const std::uint64_t end = next_ + interleaved.size() / 2;  // one past the piece's last number
    const std::uint64_t from = std::max(next_, firstCounted_);
    const std::uint64_t to = std::min(end, lastCounted_ == UINT64_MAX ? end : lastCounted_ + 1);
    if (from >= to) return;
    const auto inside = interleaved.subspan(2 * (from - next_), 2 * (to - from));
    AccurateRipSum(inside, std::uint32_t(from), low_, high_);
}

void TrackChecksummer::AddCrc(std::span<const std::int16_t> interleaved) {
    crc_ = CrcLittleEndian(crc_, interleaved);
    crcSkipZero_ = CrcWithoutZeros(crcSkipZero_, interleaved);
}

TrackChecksums TrackChecksummer::Result() const {
    return {low_, std::uint32_t(low_ + high_), crc_, crcSkipZero_, next_ - 1};
}

}  // namespace tunavox::tool
