/*
 * Defines the same MakePulseSink for builds without libpulse, so callers need no conditional code;
 * link only one definition.
 */
#include "system/devices/audio/AudioBackends.h"
#include "system/devices/audio/AudioUnavailable.h"

namespace audio {

std::unique_ptr<AudioSink> MakePulseSink() {
    return std::make_unique<AudioUnavailable>("PulseAudio",
                                              "this build has no PulseAudio support (libpulse was not found)");
}

}  // namespace audio
