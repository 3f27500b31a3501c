// A file of 16-bit stereo at 44100 Hz that a render writes, WAV or FLAC,
// behind one small interface so that the track files do not care which.
#pragma once

#include "tools/tunavox/FlacFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tunavox::tool {

enum class AudioFileFormat { Wav, Flac };

// The format a file's name asks for: FLAC for ".flac" (any case), else WAV.
AudioFileFormat FormatOfName(const std::string& name);

class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    // Creates the file; why not, when it cannot.
    virtual std::optional<std::string> Open() = 0;
    // Stereo samples, left then right, in host order.
    virtual void Write(std::span<const std::int16_t> interleaved) = 0;
    // Completes the file; why it failed, if it did.
    virtual std::optional<std::string> Close() = 0;
    // Why the file failed, once it has; any task may ask.
    virtual std::optional<std::string> Failure() const = 0;
};

// FLAC files take the settings; WAV files only their length.
std::unique_ptr<AudioFileWriter> MakeAudioFile(const std::string& path, AudioFileFormat format, FlacSettings settings);

}  // namespace tunavox::tool
