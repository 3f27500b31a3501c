// What a render does with the audio it plays, track by track: the stream of
// played frames is cut at the track boundaries of the plan, and every
// consumer (a file writer, the checksums) sees each track begin, its
// samples in order, and its end.
#pragma once

#include <cstdint>
#include <span>

namespace tunavox::tool {

// A track as a render sees it.
struct RenderTrack {
    unsigned number = 0;       // the disc's own track number, as on the sleeve
    std::uint32_t start = 0;   // first LBA rendered
    std::uint32_t frames = 0;  // CD frames (sectors of 588 stereo samples)
    unsigned renderIndex = 0;  // from 1, among the tracks of this render
    unsigned renderCount = 0;  // tracks in this render
    unsigned audioIndex = 0;   // from 1, among the disc's audio tracks in disc order
    unsigned audioCount = 0;   // audio tracks on the disc
    // Whole from the track's start to its end, not a part given by --from/--to.
    bool whole = true;
};

class TrackConsumer {
public:
    virtual ~TrackConsumer() = default;
    virtual void BeginTrack(const RenderTrack& track) = 0;
    // Stereo samples, left then right, in host order; called on the task the
    // audio arrives on, in order, between BeginTrack and EndTrack.
    virtual void Samples(std::span<const std::int16_t> interleaved) = 0;
    // complete: every frame of the track arrived; false after a read error
    // or an interruption.
    virtual void EndTrack(bool complete) = 0;
};

}  // namespace tunavox::tool
