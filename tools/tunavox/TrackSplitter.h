// Cuts the stream of played samples into the tracks of a render and hands
// each track to every consumer: BeginTrack, its samples in order, EndTrack.
//
// Producer: the player's task, through the chunk consumer (Samples). The
// render's main task says where the stream goes on before each play
// command (ResumeAt), so a track that a read error cut short ends there,
// incomplete, and the next play's samples begin the track it starts; it
// ends the render with Finish. A mutex orders the two tasks' calls.
#pragma once

#include "tools/tunavox/TrackConsumer.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tunavox::tool {

enum class TrackOutcome {
    NotReached,  // no sample of it arrived
    Whole,       // every frame arrived
    Incomplete,  // begun, then cut short
};

class TrackSplitter {
public:
    TrackSplitter(std::vector<RenderTrack> tracks, std::vector<TrackConsumer*> consumers);

    // Stereo samples, left then right, in the order they play.
    void Samples(std::span<const std::int16_t> interleaved);
    // The next samples play from this address: a track left open ends
    // incomplete, and the tracks before the address are skipped.
    void ResumeAt(std::uint32_t lba);
    // No more samples come: a track left open ends incomplete.
    void Finish();

    const std::vector<RenderTrack>& Tracks() const { return tracks_; }
    // How each track ended, in render order.
    std::vector<TrackOutcome> Outcomes() const;

private:
    void Begin(std::size_t index);
    void End(bool complete);

    const std::vector<RenderTrack> tracks_;
    const std::vector<TrackConsumer*> consumers_;
    mutable std::mutex mutex_;
    std::vector<TrackOutcome> outcomes_;
    std::size_t next_ = 0;               // the track the next samples begin
    std::optional<std::size_t> open_;    // the track the samples go to
    std::uint64_t openSamplesLeft_ = 0;  // stereo samples it still lacks
};

}  // namespace tunavox::tool
