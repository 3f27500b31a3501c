// The checksums a rip is judged by, computed while the audio streams past:
// AccurateRip's v1 and v2 (the CRCs its database holds) and the CRC-32 of the
// track's PCM as other rippers print it, whole and without its zero samples.
//
// AccurateRip counts a disc's edges out: on the first audio track the first
// five sectors less one frame (2939 frames), on the last the last five
// sectors (2940 frames), on a disc of one track both. "First" and "last" are
// among the disc's audio tracks, so a data track before the audio changes
// nothing. Frames are stereo samples; the word summed is left | right << 16
// of the little-endian PCM, times its frame number counted from 1.
#pragma once

#include <cstdint>
#include <span>

namespace tunavox::tool {

struct TrackChecksums {
    std::uint32_t accurateRipV1 = 0;
    std::uint32_t accurateRipV2 = 0;
    std::uint32_t crc32 = 0;          // zlib's CRC-32 of the little-endian PCM
    std::uint32_t crc32SkipZero = 0;  // the same with every 16-bit sample of 0 left out
    std::uint64_t frames = 0;         // stereo frames seen
    friend bool operator==(const TrackChecksums&, const TrackChecksums&) = default;
};

// Frames at a disc's edges that AccurateRip leaves out.
inline constexpr std::uint64_t kAccurateRipSkippedAtStart = 5 * 588 - 1;
inline constexpr std::uint64_t kAccurateRipSkippedAtEnd = 5 * 588;

// Where a track stands among the disc's audio tracks, counted from 1.
struct AudioPosition {
    unsigned index = 1;
    unsigned count = 1;
};

// One track's checksums, fed in pieces of any length.
class TrackChecksummer {
public:
    // frames: the track's length in stereo frames, which places the window
    // of the last track.
    TrackChecksummer(AudioPosition position, std::uint64_t frames);

    void Add(std::span<const std::int16_t> interleaved);
    TrackChecksums Result() const;

private:
    void AddAccurateRip(std::span<const std::int16_t> interleaved);
    void AddCrc(std::span<const std::int16_t> interleaved);

    std::uint64_t firstCounted_;  // frame numbers from 1, both ends counted
    std::uint64_t lastCounted_;
    std::uint64_t next_ = 1;  // the number of the next frame to come
    std::uint32_t low_ = 0;   // Σ low 32 bits of word × number
    std::uint32_t high_ = 0;  // Σ high 32 bits
    std::uint32_t crc_;
    std::uint32_t crcSkipZero_;
};

// The sum of AccurateRip's products over frames numbered first, first+1, …
// (a plain loop the compiler vectorises); adds to low and high.
void AccurateRipSum(std::span<const std::int16_t> interleaved, std::uint32_t first, std::uint32_t& low,
                    std::uint32_t& high);

}  // namespace tunavox::tool
