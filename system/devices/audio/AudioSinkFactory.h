// Chooses the sound output of ahi.device. The choice is the system's audio
// setting, not the library's: the environment variable TUNAVOX_AUDIO, which
// a tool's --output option overrides.
//
//   auto             PulseAudio, else ALSA's default device (the default)
//   pulse            PulseAudio (or PipeWire's PulseAudio service)
//   alsa[:DEVICE]    ALSA, "default" unless a device is named
//   wav:PATH[,fast]  a WAV file, in real time or as fast as possible; the
//                    PATH - is standard output
//   null             nothing, paced by the system clock
//   program          the chunk consumer the program installed
//                    (SetChunkConsumer), as fast as it takes the chunks
#pragma once

#include "system/devices/audio/AudioChunkSink.h"
#include "system/devices/audio/AudioSink.h"

#include <memory>
#include <optional>
#include <string>

namespace audio {

class AudioSinkFactory {
public:
    struct Opened {
        std::unique_ptr<AudioSink> sink;  // open, or null
        std::string reason;               // why none could be opened
    };

    // The setting in force: the override, else TUNAVOX_AUDIO, else "auto".
    static std::string Setting();
    // Overrides the environment for this process; an empty string clears it.
    static void SetOverride(std::string setting);
    // The function the output "program" hands every chunk to; an empty one
    // uninstalls it. Openings made before keep the one they were given.
    static void SetChunkConsumer(ChunkConsumer consumer);
    // A message when the setting names no output, or nothing.
    static std::optional<std::string> CheckSetting(const std::string& setting);
    // Opens the output the setting names.
    static Opened Open(const std::string& setting, const AudioFormat& format);
};

}  // namespace audio
