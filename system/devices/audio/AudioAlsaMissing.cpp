/*
 * Answers the ALSA factory without libasound: callers still get a sink object, which carries the
 * device's name and the reason.
 */
#include "system/devices/audio/AudioBackends.h"
#include "system/devices/audio/AudioUnavailable.h"

namespace audio {

std::unique_ptr<AudioSink> MakeAlsaSink(const std::string& device) {
    return std::make_unique<AudioUnavailable>(
        "the ALSA device " + device,
        "the ALSA device '" + device + "' cannot be used: this build has no ALSA support (libasound was not found)");
}

}  // namespace audio
