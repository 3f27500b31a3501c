// Writes exactly what would be heard into a WAV file (RIFF, 16-bit PCM,
// little-endian on every host). In real time it is paced like a sound card,
// so aborted requests are cut where a listener would have stopped hearing
// them; as fast as possible, every frame counts as played once written, for
// rendering and benchmarks.
//
// A regular file gets its header rewritten after every write in real time,
// so it is a complete WAV file at any moment; written as fast as possible,
// every few seconds of audio and when it is closed or fails, so that a
// render spends its time on the samples, and a file cut off by a killed
// program is still a valid WAV file of all but its last seconds. Anything else (standard output, named
// "-", a pipe, a device) is written as a stream: the header goes first and
// states the length given beforehand (as sox does on a pipe), or else the
// largest sizes (as ffmpeg does), and what was written stays written.
//
// A write that fails (no space, an I/O error) is final: the sink fails for
// good, and a regular file keeps the whole frames that reached it, counted
// by its header.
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
    // The path that names standard output.
    static constexpr const char* kStandardOutput = "-";

    // streamFrames: the length a stream's header states, when known.
    AudioWav(std::string path, WavPacing pacing, std::optional<std::uint64_t> streamFrames = std::nullopt);
    // Real time on the given clock, which must outlive the sink.
    AudioWav(std::string path, const devices::Clock& clock);
    ~AudioWav() override;

    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override;
    std::uint64_t Flush() override;
    void Close() override;
    bool Lost() const override { return false; }
    bool Failed() const override { return failed_; }
    std::string Reason() const override { return reason_; }
    std::string Name() const override;
    bool PlaysWhenWritten() const override { return pacing_ == WavPacing::AsFastAsPossible; }

private:
    int OpenTarget() const;
    std::span<const std::byte> LittleEndian(std::span<const std::byte> frames);
    // Writes the samples after the frames in the file; the bytes that reached it.
    std::size_t Store(std::span<const std::byte> bytes);
    std::size_t StoreCutShortAsOnAFullDisk(std::span<const std::byte> bytes);
    std::size_t WriteAll(std::span<const std::byte> bytes, long offset);
    // Counts frames that reached the file, in its header too; false when the
    // header cannot be rewritten, and then the file ends where it says.
    bool Count(std::uint64_t frames, bool last);
    bool WriteHeader(std::optional<std::uint64_t> dataFrames);
    bool CutAfter(std::uint64_t frames);
    long DataEnd(std::uint64_t frames) const;
    bool Fail(const char* what, int error);

    std::string path_;
    WavPacing pacing_;
    std::optional<std::uint64_t> streamFrames_;
    const devices::Clock* clock_;
    AudioFormat format_;
    std::optional<ClockPacer> pacer_;
    int file_ = -1;
    bool seekable_ = true;  // a regular file, whose header can be rewritten
    std::uint64_t framesInFile_ = 0;
    std::uint64_t framesInHeader_ = 0;   // what the header counts
    std::vector<std::byte> swapBuffer_;  // little-endian copy on big-endian hosts
    bool failed_ = false;
    std::string reason_;
};

}  // namespace audio
