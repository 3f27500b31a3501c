// A timeline that plays at its frame rate on a clock: frames written while
// it is idle start at once, frames written while it plays follow the earlier
// ones without a gap. The sinks without a sound card of their own (null, WAV
// in real time, capture) keep time with it.
#pragma once

#include "system/devices/Clock.h"

#include <chrono>
#include <cstdint>

namespace audio {

class ClockPacer {
public:
    ClockPacer(const devices::Clock& clock, unsigned frameRate);

    void Append(std::uint64_t frames);
    std::uint64_t Played() const;
    std::uint64_t Written() const { return written_; }
    // Drops what has not played yet; returns the new end of the timeline.
    std::uint64_t Cut();
    // When a frame of the timeline plays (or played), as the clock counts.
    std::chrono::nanoseconds TimeOf(std::uint64_t frame) const;

private:
    const devices::Clock& clock_;
    unsigned frameRate_;
    std::uint64_t written_ = 0;
    // The timeline plays anchorFrame_ at anchorTime_ and runs on from there.
    std::uint64_t anchorFrame_ = 0;
    std::chrono::nanoseconds anchorTime_{0};
};

}  // namespace audio
