/*
 * Derives playback progress from the clock alone: an anchor pairs a frame with a time, and
 * progress is the elapsed time at the frame rate, capped at what was written. Append moves the
 * anchor only once everything has played, and Cut lowers the cap to the present position.
 */
#include "system/devices/audio/ClockPacer.h"

#include <algorithm>

namespace audio {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

ClockPacer::ClockPacer(const devices::Clock& clock, unsigned frameRate)
    : clock_(clock), frameRate_(frameRate), anchorTime_(clock.Now()) {}

void ClockPacer::Append(std::uint64_t frames) {
    if (Played() == written_) {
        // Idle: the new frames start now rather than in the past.
        anchorFrame_ = written_;
        anchorTime_ = clock_.Now();
    }
    written_ += frames;
}

std::uint64_t ClockPacer::Played() const {
    const std::int64_t elapsed = std::max<std::int64_t>(0, (clock_.Now() - anchorTime_).count());
    // Split into whole seconds and the rest so the product cannot overflow.
    const std::uint64_t frames = std::uint64_t(elapsed / kNanosecondsPerSecond) * frameRate_ +
                                 std::uint64_t(elapsed % kNanosecondsPerSecond) * frameRate_ / kNanosecondsPerSecond;
    return std::min(written_, anchorFrame_ + frames);
}

std::uint64_t ClockPacer::Cut() {
    written_ = Played();
    return written_;
}

std::chrono::nanoseconds ClockPacer::TimeOf(std::uint64_t frame) const {
    const std::uint64_t ahead = frame > anchorFrame_ ? frame - anchorFrame_ : 0;
    // Rounded up so that Played() has reached the frame at this time: at 44100 Hz, one frame ahead
    // gives 22676 ns, while at 22675 Played() still counts none.
    const std::uint64_t nanoseconds = ahead / frameRate_ * kNanosecondsPerSecond +
                                      (ahead % frameRate_ * kNanosecondsPerSecond + frameRate_ - 1) / frameRate_;
    return anchorTime_ + std::chrono::nanoseconds(nanoseconds);
}

}  // namespace audio
