// The drive's read offset applied to the audio it delivers: a drive whose
// offset is N (in stereo samples, the sign AccurateRip's drive list uses)
// delivers the frame that belongs at i at i − N, so the corrected stream is
// corrected[i] = read[i + N]. A positive offset reads ahead, past the end of
// the range; a negative one reads from before its start. What lies before the
// disc's first or after its last audio sector is digital silence.
//
// Positions here are stereo frames counted from LBA 0 (LBA × 588 + frame).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace tunavox::tool {

inline constexpr std::int64_t kSamplesPerSector = 588;

struct SectorRange {
    std::uint32_t start = 0;  // first LBA
    std::uint32_t end = 0;    // one past the last
};

// The sectors to read for the range [start, end) at the offset: grown by
// whole sectors to cover the shifted range, but not beyond the audio
// [audioStart, audioEnd) that holds it.
SectorRange SectorsToRead(SectorRange range, int offset, SectorRange audio);

// Takes the frames read from `read` in order and hands on the frames of
// `range` shifted by the offset, silence where the shifted range reaches
// past what was read. On the task the audio arrives on.
class ReadOffsetShift {
public:
    using Sink = std::function<void(std::span<const std::int16_t> interleaved)>;

    ReadOffsetShift(SectorRange read, SectorRange range, int offset, Sink sink);

    void Samples(std::span<const std::int16_t> interleaved);

private:
    void Silence(std::int64_t frames);

    const std::int64_t readEnd_;
    const std::int64_t wantedBegin_;
    const std::int64_t wantedEnd_;
    std::int64_t next_;  // the position of the next frame read
    bool begun_ = false;
    Sink sink_;
};

}  // namespace tunavox::tool
