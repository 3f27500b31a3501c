/*
 * Makes the PulseAudio sink, still unopened, for callers that know only AudioSink.
 */
#include "system/devices/audio/AudioBackends.h"
#include "system/devices/audio/AudioPulse.h"

namespace audio {

std::unique_ptr<AudioSink> MakePulseSink() { return std::make_unique<AudioPulse>(); }

}  // namespace audio
