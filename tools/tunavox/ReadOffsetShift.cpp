#include "tools/tunavox/ReadOffsetShift.h"

#include <algorithm>
#include <array>

namespace tunavox::tool {
namespace {

std::uint32_t SectorsFor(int samples) {
    return std::uint32_t((std::int64_t(samples) + kSamplesPerSector - 1) / kSamplesPerSector);
}

std::int64_t Position(std::uint32_t lba) { return std::int64_t(lba) * kSamplesPerSector; }

}  // namespace

std::uint32_t SectorsBefore(int offset) { return offset < 0 ? SectorsFor(-offset) : 0; }

SectorRange SectorsToRead(SectorRange range, int offset, SectorRange audio) {
    SectorRange read = range;
    if (offset > 0) read.end = std::min(audio.end, range.end + SectorsFor(offset));
    if (offset < 0)
        read.start =
            std::uint32_t(std::max<std::int64_t>(audio.start, std::int64_t(range.start) - SectorsFor(-offset)));
    return read;
}

ReadOffsetShift::ReadOffsetShift(SectorRange read, SectorRange range, int offset, Sink sink)
    : readEnd_(Position(read.end)),
      wantedBegin_(Position(range.start) + offset),
      wantedEnd_(Position(range.end) + offset),
      next_(Position(read.start)),
      sink_(std::move(sink)) {}

void ReadOffsetShift::Silence(std::int64_t frames) {
    static constexpr std::array<std::int16_t, 2 * kSamplesPerSector> kZeros{};
    for (; frames > 0; frames -= kSamplesPerSector) {
        sink_(std::span(kZeros).first(std::size_t(2 * std::min(frames, kSamplesPerSector))));
    }
}

void ReadOffsetShift::Samples(std::span<const std::int16_t> interleaved) {
    // Before the first frame read: the silence of the wanted frames that lie
    // before the start of what is read.
    if (!begun_) {
        begun_ = true;
        Silence(std::min(next_, wantedEnd_) - wantedBegin_);
    }
    const std::int64_t frames = std::int64_t(interleaved.size() / 2);
    const std::int64_t from = std::max(next_, wantedBegin_);
    const std::int64_t to = std::min(next_ + frames, wantedEnd_);
    if (from < to) sink_(interleaved.subspan(std::size_t(2 * (from - next_)), std::size_t(2 * (to - from))));
    next_ += frames;
    // After the last frame read: the silence of the wanted frames beyond it.
    if (next_ >= readEnd_ && next_ - frames < readEnd_) Silence(wantedEnd_ - std::max(readEnd_, wantedBegin_));
}

RunsOffsetShift::RunsOffsetShift(std::vector<Run> runs, std::vector<std::uint32_t> trackStarts, int offset,
                                 ReadOffsetShift::Sink sink)
    : runs_(std::move(runs)), trackStarts_(std::move(trackStarts)), offset_(offset), sink_(std::move(sink)) {}

std::uint32_t RunsOffsetShift::Resume(std::uint32_t lba) {
    std::lock_guard lock(mutex_);
    shift_.reset();
    // Runs whose grown sectors meet may both hold the address: the one with
    // a track still to come from it is the one being read.
    for (const Run& run : runs_) {
        if (lba < run.read.start || lba >= run.read.end) continue;
        const auto start = std::find_if(trackStarts_.begin(), trackStarts_.end(), [&](std::uint32_t s) {
            return s >= std::max(lba, run.wanted.start) && s < run.wanted.end;
        });
        if (start == trackStarts_.end()) continue;
        shift_.emplace(SectorRange{lba, run.read.end}, SectorRange{*start, run.wanted.end}, offset_, sink_);
        return *start;
    }
    return lba;
}

void RunsOffsetShift::Samples(std::span<const std::int16_t> interleaved) {
    std::lock_guard lock(mutex_);
    if (shift_) shift_->Samples(interleaved);
}

}  // namespace tunavox::tool
