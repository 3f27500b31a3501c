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
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tunavox::tool {

inline constexpr std::int64_t kSamplesPerSector = 588;

struct SectorRange {
    std::uint32_t start = 0;  // first LBA
    std::uint32_t end = 0;    // one past the last
};

// The whole sectors a negative offset reaches back: what a read must begin
// before a range's start to deliver its first frames; 0 for a positive one.
std::uint32_t SectorsBefore(int offset);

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

// The offset applied to a render of several runs (stretches of tracks with
// others or data between them), each read from sectors of its own, grown for
// the offset. Every play command starts a fresh shift where it starts
// reading: at a run's start, or at a later track after a read error, so the
// tracks after the error are as exact as the ones before it.
//
// The render's main task calls Resume before each play command, while the
// player is not playing; the player's task hands over the frames it read.
class RunsOffsetShift {
public:
    struct Run {
        SectorRange read;    // the sectors the player reads for the run
        SectorRange wanted;  // the run's own sectors, which the shifted frames are of
    };

    // `trackStarts`: where the render's tracks start, in rising order.
    RunsOffsetShift(std::vector<Run> runs, std::vector<std::uint32_t> trackStarts, int offset,
                    ReadOffsetShift::Sink sink);

    // The player reads on from `lba`; returns where the frames handed on
    // now begin: the first track start at or after it within its run.
    std::uint32_t Resume(std::uint32_t lba);
    void Samples(std::span<const std::int16_t> interleaved);

private:
    const std::vector<Run> runs_;
    const std::vector<std::uint32_t> trackStarts_;
    const int offset_;
    ReadOffsetShift::Sink sink_;
    std::mutex mutex_;
    std::optional<ReadOffsetShift> shift_;  // none before the first play and where nothing is wanted
};

}  // namespace tunavox::tool
