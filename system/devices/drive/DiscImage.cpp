/*
 * Answers which track holds an address and copies frames out of the disc's sources. ReadFrames
 * finds the segment that holds the first address, walks on through its successors and hands each
 * piece to ReadFromSegment, which generates zeros or reads a data file. Both lookups lean on
 * ascending order, of the tracks in one case and of the segments in the other.
 */
#include "system/devices/drive/DiscImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace drive {

std::uint32_t Track::Start() const {
    for (const TrackIndex& index : indices) {
        if (index.number == 1) return index.lba;
    }
    return indices.empty() ? 0 : indices.front().lba;
}

DiscImage::DiscImage(std::vector<Track> tracks, std::vector<FrameSegment> segments, std::vector<ImageFile> files,
                     std::uint32_t leadOut, std::string catalog)
    : tracks_(std::move(tracks)),
      segments_(std::move(segments)),
      files_(std::move(files)),
      leadOut_(leadOut),
      catalog_(std::move(catalog)) {}

const Track* DiscImage::TrackAt(std::uint32_t lba) const {
    if (lba >= leadOut_) return nullptr;
    const Track* found = nullptr;
    for (const Track& track : tracks_) {
        // With first indices at 0 and 1000, LBA 999 yields the first track and 1000 the second.
        // front() needs a track to have at least one index.
        if (track.indices.front().lba > lba) break;
        found = &track;
    }
    return found;
}

bool DiscImage::ReadFrames(std::uint32_t firstLba, std::uint32_t count, std::span<std::uint8_t> destination) const {
    // Segments are sorted and cover LBA 0 to the lead-out without holes.
    auto segment = std::upper_bound(segments_.begin(), segments_.end(), firstLba,
                                    [](std::uint32_t lba, const FrameSegment& s) { return lba < s.firstLba; });
    // upper_bound lands on the first segment that starts after firstLba, so the one holding it is
    // the step before.
    if (segment == segments_.begin()) return false;
    --segment;
    std::uint32_t lba = firstLba;
    std::uint32_t remaining = count;
    while (remaining > 0) {
        if (segment == segments_.end()) return false;
        // For a segment of 50 frames at LBA 100, a read of 80 frames from 120 takes 30 here; the
        // next round starts at 150, the next segment's first frame.
        const std::uint32_t take = std::min(remaining, segment->firstLba + segment->frameCount - lba);
        const std::size_t done = std::size_t(lba - firstLba) * kFrameBytes;
        if (!ReadFromSegment(*segment, lba, destination.subspan(done, std::size_t(take) * kFrameBytes))) {
            return false;
        }
        lba += take;
        remaining -= take;
        ++segment;
    }
    return true;
}

bool DiscImage::ReadFromSegment(const FrameSegment& segment, std::uint32_t lba,
                                std::span<std::uint8_t> destination) const {
    if (segment.file == FrameSegment::kGenerated) {
        std::memset(destination.data(), 0, destination.size());
        return true;
    }
    const std::uint64_t start = std::uint64_t(lba - segment.firstLba) * kFrameBytes;
    const std::uint64_t available = start < segment.byteCount ? segment.byteCount - start : 0;
    const std::size_t fromFile = std::size_t(std::min<std::uint64_t>(available, destination.size()));
    // A stretch of 1000 bytes fills one frame with 1000 bytes from the file and 1352 zeros.
    std::memset(destination.data() + fromFile, 0, destination.size() - fromFile);
    if (!files_[std::size_t(segment.file)].ReadAt(segment.byteOffset + start, destination.first(fromFile))) {
        return false;
    }
    if (segment.swapSamples) {
        for (std::size_t i = 0; i + 1 < fromFile; i += 2) std::swap(destination[i], destination[i + 1]);
    }
    return true;
}

}  // namespace drive
