/*
 * Counts written frames on a pacer driven by the clock and discards their bytes. Open creates the
 * pacer, so it must precede Write, PlayedFrames and Flush.
 */
#include "system/devices/audio/AudioNull.h"

namespace audio {

AudioNull::AudioNull() : clock_(devices::SystemClock::Instance()) {}

AudioNull::AudioNull(const devices::Clock& clock) : clock_(clock) {}

bool AudioNull::Open(const AudioFormat& format) {
    format_ = format;
    // Opening again replaces the pacer with a fresh one.
    pacer_.emplace(clock_, format.frameRate);
    return true;
}

bool AudioNull::Write(std::span<const std::byte> frames) {
    pacer_->Append(frames.size() / format_.BytesPerFrame());
    return true;
}

std::uint64_t AudioNull::PlayedFrames() { return pacer_->Played(); }

std::uint64_t AudioNull::Flush() { return pacer_->Cut(); }

}  // namespace audio
