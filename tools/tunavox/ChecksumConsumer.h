// The checksums of every track of a render, computed as the audio streams
// past, with no second pass over the files.
//
// The player's task calls BeginTrack, Samples and EndTrack (the
// TrackConsumer contract); the main task reads Tracks() once the render has
// ended and the player has stopped writing.
#pragma once

#include "tools/tunavox/TrackChecksums.h"
#include "tools/tunavox/TrackConsumer.h"

#include <optional>
#include <vector>

namespace tunavox::tool {

struct ChecksummedTrack {
    RenderTrack track;
    TrackChecksums sums;
    bool complete = false;  // every frame of the track arrived
};

class ChecksumConsumer final : public TrackConsumer {
public:
    void BeginTrack(const RenderTrack& track) override;
    void Samples(std::span<const std::int16_t> interleaved) override;
    void EndTrack(bool complete) override;

    const std::vector<ChecksummedTrack>& Tracks() const { return tracks_; }

private:
    std::optional<TrackChecksummer> current_;
    std::vector<ChecksummedTrack> tracks_;
};

}  // namespace tunavox::tool
