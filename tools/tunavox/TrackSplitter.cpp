/*
 * Counts stereo samples down against each track's length and tells the consumers where tracks
 * begin and end. Samples, ResumeAt and Finish hold mutex_ while they call the consumers, so a
 * consumer must not call back into them or Outcomes. next_ only moves forward, so a track once
 * ended or skipped is not begun again.
 */
#include "tools/tunavox/TrackSplitter.h"
#include "tools/tunavox/PlayPlan.h"

#include <algorithm>

namespace tunavox::tool {

TrackSplitter::TrackSplitter(std::vector<RenderTrack> tracks, std::vector<TrackConsumer*> consumers)
    : tracks_(std::move(tracks)),
      consumers_(std::move(consumers)),
      outcomes_(tracks_.size(), TrackOutcome::NotReached) {}

void TrackSplitter::Samples(std::span<const std::int16_t> interleaved) {
    std::lock_guard lock(mutex_);
    while (!interleaved.empty()) {
        if (!open_) {
            // Samples past the last track have no track to go to.
            if (next_ == tracks_.size()) return;
            Begin(next_++);
        }
        // The span counts single values, openSamplesLeft_ stereo pairs. With 2000 values and 300
        // pairs left, 600 values finish this track and the other 1400 go round the loop.
        const std::size_t count = std::size_t(std::min<std::uint64_t>(interleaved.size() / 2, openSamplesLeft_)) * 2;
        for (TrackConsumer* consumer : consumers_) consumer->Samples(interleaved.first(count));
        interleaved = interleaved.subspan(count);
        openSamplesLeft_ -= count / 2;
        if (openSamplesLeft_ == 0) End(true);
    }
}

// A track is skipped when it ends at or before lba: start 100 with 50 frames is skipped at 150,
// but not at 149.
void TrackSplitter::ResumeAt(std::uint32_t lba) {
    std::lock_guard lock(mutex_);
    if (open_) End(false);
    while (next_ < tracks_.size() && tracks_[next_].start + tracks_[next_].frames <= lba) ++next_;
}

void TrackSplitter::Finish() {
    std::lock_guard lock(mutex_);
    if (open_) End(false);
    // Samples that still arrive after this are dropped.
    next_ = tracks_.size();
}

std::vector<TrackOutcome> TrackSplitter::Outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
}

void TrackSplitter::Begin(std::size_t index) {
    open_ = index;
    openSamplesLeft_ = tracks_[index].frames * kSamplesPerFrame;
    for (TrackConsumer* consumer : consumers_) consumer->BeginTrack(tracks_[index]);
}

void TrackSplitter::End(bool complete) {
    outcomes_[*open_] = complete ? TrackOutcome::Whole : TrackOutcome::Incomplete;
    open_.reset();
    for (TrackConsumer* consumer : consumers_) consumer->EndTrack(complete);
}

}  // namespace tunavox::tool
