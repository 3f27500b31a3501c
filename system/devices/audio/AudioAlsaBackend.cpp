/*
 * Answers the ALSA factory with an unopened sink for the named device.
 */
#include "system/devices/audio/AudioAlsa.h"
#include "system/devices/audio/AudioBackends.h"

namespace audio {

std::unique_ptr<AudioSink> MakeAlsaSink(const std::string& device) { return std::make_unique<AudioAlsa>(device); }

}  // namespace audio
