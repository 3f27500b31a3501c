#include "tools/tunavox/ChecksumConsumer.h"
#include "tools/tunavox/PlayPlan.h"

namespace tunavox::tool {

namespace {}

void ChecksumConsumer::BeginTrack(const RenderTrack& track) {
    tracks_.push_back({track, {}, false});
    current_.emplace(AudioPosition{track.audioIndex, track.audioCount}, std::uint64_t(track.frames) * kSamplesPerFrame);
}

void ChecksumConsumer::Samples(std::span<const std::int16_t> interleaved) {
    if (current_) current_->Add(interleaved);
}

void ChecksumConsumer::EndTrack(bool complete) {
    if (!current_) return;
    tracks_.back().sums = current_->Result();
    tracks_.back().complete = complete;
    current_.reset();
}

}  // namespace tunavox::tool
