// The WAV file (or stream on standard output) that render writes itself:
// ahi.device's output "program" hands it each chunk the player plays, on the
// player's task inside its write, and it appends the chunk to the file at
// once, so the player runs as fast as the drive reads. It counts the frames
// that reached the file for render's loop on the main task.
//
// A write that fails (no space, an I/O error) is final: the file keeps the
// whole frames that reached it as a valid WAV file, and ahi.device ends its
// output with the file's error, which OutputFailure() then tells.
#pragma once

#include "system/devices/audio/AudioWav.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tunavox::tool {

class WavChunkWriter {
public:
    // streamFrames: CD frames coming, for the header of a stream, which
    // cannot go back to rewrite it.
    WavChunkWriter(const std::string& path, std::uint32_t streamFrames);
    // Uninstalls the consumer and closes the file. The player must have
    // stopped writing before (it closes ahi.device when it stops).
    ~WavChunkWriter();
    WavChunkWriter(const WavChunkWriter&) = delete;
    WavChunkWriter& operator=(const WavChunkWriter&) = delete;

    // Creates the file, writes its header and installs the writer as the
    // consumer of ahi.device's output "program"; why not, when it cannot.
    std::optional<std::string> Open();
    // CD frames that reached the file so far; any task may ask.
    std::uint64_t CdFramesWritten() const;
    // Called on the player's task when the last frame has reached the file,
    // or a write has failed: render's loop wakes then, not at its next look.
    // Set before the player starts.
    void WhenWholeOrFailed(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    std::optional<std::string> Take(std::span<const std::byte> samples);

    audio::AudioWav file_;
    const std::uint64_t wholeFrames_;              // 44100 Hz frames
    std::atomic<std::uint64_t> framesWritten_{0};  // 44100 Hz frames
    std::function<void()> wake_;
};

}  // namespace tunavox::tool
