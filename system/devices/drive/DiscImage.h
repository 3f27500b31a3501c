// A disc as the image drive sees it: tracks with their indices and CONTROL
// nibble, the lead-out, and where every frame's 2352 bytes come from (a
// stretch of a data file, or generated zeros for pregaps and silence).
// Addresses are MMC logical block addresses: LBA 0 is MSF 00:02:00.
#pragma once

#include "system/devices/drive/ImageFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace drive {

inline constexpr std::uint32_t kFrameBytes = 2352;
inline constexpr std::uint32_t kFramesPerSecond = 75;
inline constexpr std::uint32_t kMsfLbaOffset = 150;   // MSF 00:02:00 is LBA 0
inline constexpr std::uint32_t kMaxLeadOut = 449850;  // MSF 99:59:74 as an LBA
inline constexpr int kMaxTracks = 99;

// CONTROL nibble of a track (sub-channel Q), as READ TOC reports it.
inline constexpr std::uint8_t kControlPreEmphasis = 0x1;
inline constexpr std::uint8_t kControlCopyPermitted = 0x2;
inline constexpr std::uint8_t kControlData = 0x4;
inline constexpr std::uint8_t kControlFourChannel = 0x8;

// Frames that hold bytes of data, the last one perhaps partly; capped just
// past the longest disc so that the count cannot wrap.
inline std::uint32_t FramesHolding(std::uint64_t bytes) {
    const std::uint64_t frames = (bytes + kFrameBytes - 1) / kFrameBytes;
    return std::uint32_t(frames > kMaxLeadOut ? kMaxLeadOut + 1 : frames);
}

enum class TrackMode : std::uint8_t { Audio, Mode1, Mode2 };

struct TrackIndex {
    std::uint8_t number;  // 0 (pregap), 1 (track start), 2 ...
    std::uint32_t lba;
    bool operator==(const TrackIndex&) const = default;
};

struct Track {
    std::uint8_t number = 0;
    TrackMode mode = TrackMode::Audio;
    std::uint8_t control = 0;
    std::vector<TrackIndex> indices;  // ascending; INDEX 01 is always there
    std::string isrc;

    std::uint32_t Start() const;  // INDEX 01
    bool IsAudio() const { return mode == TrackMode::Audio; }
};

// Consecutive frames from one source. A file stretch may end in a partial
// frame (a WAVE file whose sample count is not a whole number of frames);
// the missing bytes read as zero.
struct FrameSegment {
    static constexpr int kGenerated = -1;

    std::uint32_t firstLba = 0;
    std::uint32_t frameCount = 0;
    int file = kGenerated;         // index into the image's files
    std::uint64_t byteOffset = 0;  // of the first frame in the file
    std::uint64_t byteCount = 0;   // bytes the file holds for this stretch
    bool swapSamples = false;      // the file holds big-endian samples
};

class DiscImage {
public:
    DiscImage(std::vector<Track> tracks, std::vector<FrameSegment> segments, std::vector<ImageFile> files,
              std::uint32_t leadOut, std::string catalog);

    const std::vector<Track>& Tracks() const { return tracks_; }
    std::uint32_t LeadOut() const { return leadOut_; }
    const std::string& Catalog() const { return catalog_; }
    // The disc's CD-Text packs as READ TOC format 5 returns them; empty
    // when the disc has none.
    const std::vector<std::uint8_t>& CdTextPacks() const { return cdTextPacks_; }
    void SetCdTextPacks(std::vector<std::uint8_t> packs) { cdTextPacks_ = std::move(packs); }
    const std::vector<FrameSegment>& Segments() const { return segments_; }
    const std::vector<ImageFile>& Files() const { return files_; }

    // The track whose area (from its first index to the next track) holds
    // lba, or null for the hidden area before track 1 and past the lead-out.
    const Track* TrackAt(std::uint32_t lba) const;

    // Copies count frames from firstLba on into destination, which must hold
    // count * kFrameBytes bytes. False when a data file cannot be read (it
    // changed or vanished since the image was opened). The range must lie
    // before the lead-out.
    bool ReadFrames(std::uint32_t firstLba, std::uint32_t count, std::span<std::uint8_t> destination) const;

private:
    bool ReadFromSegment(const FrameSegment& segment, std::uint32_t lba, std::span<std::uint8_t> destination) const;

    std::vector<Track> tracks_;
    std::vector<FrameSegment> segments_;
    std::vector<ImageFile> files_;
    std::uint32_t leadOut_;
    std::string catalog_;
    std::vector<std::uint8_t> cdTextPacks_;
};

}  // namespace drive
