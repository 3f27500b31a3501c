/*
 * Guards the hand-set time with a mutex, so one thread may read while another advances.
 */
#include "system/devices/audio/AudioClock.h"

namespace audio {

std::chrono::nanoseconds VirtualAudioClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualAudioClock::Advance(std::chrono::nanoseconds step) {
    std::lock_guard lock(mutex_);
    now_ += step;
}

}  // namespace audio
