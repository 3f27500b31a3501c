#include "system/devices/audio/AudioBackends.h"
#include "system/devices/audio/AudioUnavailable.h"

namespace audio {

std::unique_ptr<AudioSink> MakeAlsaSink(const std::string&) {
    return std::make_unique<AudioUnavailable>("this build has no ALSA support (libasound was not found)");
}

}  // namespace audio
