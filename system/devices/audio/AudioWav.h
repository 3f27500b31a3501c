// Writes exactly what would be heard into a WAV file (RIFF, 16-bit PCM,
// little-endian on every host). In real time it is paced like a sound card,
// so aborted requests are cut where a listener would have stopped hearing
// them; as fast as possible, every frame counts as played once written, for
// rendering and benchmarks.
#pragma once

#include "system/devices/audio/AudioSink.h"
#include "system/devices/audio/ClockPacer.h"

#include <memory>
#include <optional>
#include <vector>

namespace audio {

enum class WavPacing { RealTime, AsFastAsPossible };

class AudioWav final : public AudioSink {
public:
    AudioWav(std::string path, WavPacing pacing);
    // Real time on the given clock, which must outlive the sink.
    AudioWav(std::string path, const devices::Clock& clock);
    ~AudioWav() override;

    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override;
    std::uint64_t Flush() override;
    void Close() override;
    bool Lost() const override { return lost_; }
    std::string Reason() const override { return reason_; }
    bool PlaysWhenWritten() const override { return pacing_ == WavPacing::AsFastAsPossible; }

private:
    bool WriteHeader(std::uint64_t dataFrames);
    bool AppendSamples(std::span<const std::byte> frames);
    bool WriteAll(std::span<const std::byte> bytes, long offset);
    bool Fail(const char* what);

    std::string path_;
    WavPacing pacing_;
    const devices::Clock* clock_;
    AudioFormat format_;
    std::optional<ClockPacer> pacer_;
    int file_ = -1;
    std::uint64_t framesInFile_ = 0;
    std::vector<std::byte> swapBuffer_;  // little-endian copy on big-endian hosts
    bool lost_ = false;
    std::string reason_;
};

}  // namespace audio
