// The one WAV file (or stream on standard output) of a whole render: every
// track's samples appended as they arrive, on the task they arrive on, so
// the player runs as fast as the drive reads.
//
// A write that fails (no space, an I/O error) is final: the file keeps the
// whole frames that reached it as a valid WAV file, and Failure() tells why.
#pragma once

#include "system/devices/audio/AudioWav.h"
#include "tools/tunavox/TrackConsumer.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tunavox::tool {

class WavRangeFile final : public TrackConsumer {
public:
    // streamFrames: CD frames coming, for the header of a stream, which
    // cannot go back to rewrite it.
    WavRangeFile(const std::string& path, std::uint32_t streamFrames);
    ~WavRangeFile() override;
    WavRangeFile(const WavRangeFile&) = delete;
    WavRangeFile& operator=(const WavRangeFile&) = delete;

    // Creates the file and writes its header; why not, when it cannot.
    std::optional<std::string> Open();
    // CD frames that reached the file so far; any task may ask.
    std::uint64_t CdFramesWritten() const;
    // Why a write failed, once one has; any task may ask.
    std::optional<std::string> Failure() const;

    void BeginTrack(const RenderTrack&) override {}
    void Samples(std::span<const std::int16_t> interleaved) override;
    void EndTrack(bool) override {}

private:
    audio::AudioWav file_;
    std::atomic<std::uint64_t> framesWritten_{0};  // 44100 Hz frames
    std::atomic<bool> failed_{false};
};

}  // namespace tunavox::tool
