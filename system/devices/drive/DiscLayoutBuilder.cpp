/*
 * Turns a sequence of append and mark calls into a checked DiscImage. The append calls add a
 * segment at the cursor and advance it by the segment's length, while the track and index calls
 * record addresses, so the order of the calls is the layout of the disc. A track has to be begun
 * before its indices are added. It is checked when the next one begins or, for the last, in
 * Finish, which moves the collected lists out and leaves the builder used up.
 */
#include "system/devices/drive/DiscLayoutBuilder.h"

#include "system/devices/drive/ImageError.h"

namespace drive {

DiscLayoutBuilder::DiscLayoutBuilder(std::string sheetName) : sheetName_(std::move(sheetName)) {}

int DiscLayoutBuilder::AddFile(ImageFile file) {
    files_.push_back(std::move(file));
    // The position in files_ is what a segment stores as its source; it stays valid because files
    // are only ever appended.
    return int(files_.size() - 1);
}

void DiscLayoutBuilder::AppendFile(int file, std::uint64_t byteOffset, std::uint64_t byteCount, int line,
                                   SampleOrder order) {
    if (byteCount == 0) return;
    const std::uint32_t frames = FramesHolding(byteCount);
    // FramesHolding caps its result at one past the limit, so this comparison catches even sizes
    // whose true frame count would not fit 32 bits.
    if (frames > kMaxLeadOut) {
        throw ImageError(
            ImageErrorCategory::BadLayout, sheetName_, line,
            "data of '" + files_[std::size_t(file)].Path().string() + "' is longer than a disc can hold (99:59:74)");
    }
    // Starting at the cursor keeps the segments sorted and free of holes, as ReadFrames needs.
    // 5000 bytes take 3 frames, the last one partly filled.
    segments_.push_back({cursor_, frames, file, byteOffset, byteCount, order == SampleOrder::Swapped});
    Advance(frames, line);
}

void DiscLayoutBuilder::AppendSilence(std::uint32_t frames, int line) {
    if (frames == 0) return;
    segments_.push_back({cursor_, frames, FrameSegment::kGenerated, 0, 0});
    Advance(frames, line);
}

void DiscLayoutBuilder::Advance(std::uint32_t frames, int line) {
    // The sum is made in 64 bits so that it cannot wrap. A disc that ends exactly at the limit is
    // accepted.
    if (std::uint64_t(cursor_) + frames > kMaxLeadOut) {
        throw ImageError(ImageErrorCategory::BadLayout, sheetName_, line,
                         "the disc grows past 99:59:74, the longest a disc can be");
    }
    cursor_ += frames;
}

void DiscLayoutBuilder::BeginTrack(std::uint8_t number, TrackMode mode, std::uint8_t control, std::string isrc,
                                   int line) {
    if (tracks_.size() == std::size_t(kMaxTracks)) {
        throw ImageError(ImageErrorCategory::BadLayout, sheetName_, line, "more than 99 tracks");
    }
    // The cursor serves as the end of the track being closed, so frames appended before this call
    // count as that track's own in the check.
    if (!tracks_.empty()) CheckTrack(tracks_.size() - 1, cursor_);
    Track track;
    track.number = number;
    track.mode = mode;
    track.control = control;
    track.isrc = std::move(isrc);
    tracks_.push_back(std::move(track));
    // Kept in step with tracks_, so that CheckTrack can name the line of the TRACK at fault by the
    // same position.
    trackLines_.push_back(line);
}

void DiscLayoutBuilder::AddIndex(std::uint8_t number, int line) { AddIndexAt(number, cursor_, line); }

void DiscLayoutBuilder::AddIndexAt(std::uint8_t number, std::uint32_t lba, int line) {
    if (tracks_.empty()) {
        throw ImageError(ImageErrorCategory::Syntax, sheetName_, line, "INDEX before the first TRACK");
    }
    tracks_.back().indices.push_back({number, lba});
}

// A track needs INDEX 01 and at least one frame between it and whatever
// follows (the next track's first index, or the lead-out).
void DiscLayoutBuilder::CheckTrack(std::size_t track, std::uint32_t end) const {
    const Track& t = tracks_[track];
    bool hasStart = false;
    for (const TrackIndex& index : t.indices) hasStart = hasStart || index.number == 1;
    const std::string name = "track " + std::to_string(t.number);
    if (!hasStart) {
        throw ImageError(ImageErrorCategory::BadLayout, sheetName_, trackLines_[track],
                         name + " has no INDEX 01, so it has no start address");
    }
    if (t.Start() >= end) {
        throw ImageError(ImageErrorCategory::BadLayout, sheetName_, trackLines_[track],
                         name + " holds no frames from its INDEX 01 on; is its data file too short?");
    }
}

DiscImage DiscLayoutBuilder::Finish(std::string catalog) {
    if (tracks_.empty()) {
        throw ImageError(ImageErrorCategory::BadLayout, sheetName_, 0, "the sheet describes no track");
    }
    CheckTrack(tracks_.size() - 1, cursor_);
    // Where the cursor came to rest becomes the lead-out.
    return DiscImage(std::move(tracks_), std::move(segments_), std::move(files_), cursor_, std::move(catalog));
}

}  // namespace drive
