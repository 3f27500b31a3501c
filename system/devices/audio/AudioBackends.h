// The back-ends that need a system library. CMake builds either the real
// file (AudioPulseBackend.cpp, AudioAlsaBackend.cpp) or the one that says
// the library is missing (...Missing.cpp), so callers need no conditional.
#pragma once

#include "system/devices/audio/AudioSink.h"

#include <memory>

namespace audio {

std::unique_ptr<AudioSink> MakePulseSink();
std::unique_ptr<AudioSink> MakeAlsaSink(const std::string& device);

}  // namespace audio
