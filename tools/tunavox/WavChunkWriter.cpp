/*
 * Appends the player's chunks to a WAV file through a callback that captures this object's
 * address. Open installs the callback only once the file is open, and Take then handles each
 * chunk. The destructor removes the callback before it closes the file.
 */
#include "tools/tunavox/WavChunkWriter.h"

#include "system/devices/audio/AudioSinkFactory.h"

namespace tunavox::tool {
namespace {

constexpr std::uint64_t kSamplesPerCdFrame = 588;  // 1/75 s at 44100 Hz

}  // namespace

WavChunkWriter::WavChunkWriter(const std::string& path, std::uint32_t streamFrames)
    : file_(path, audio::WavPacing::AsFastAsPossible, std::uint64_t(streamFrames) * kSamplesPerCdFrame),
      wholeFrames_(std::uint64_t(streamFrames) * kSamplesPerCdFrame) {}

WavChunkWriter::~WavChunkWriter() {
    audio::AudioSinkFactory::SetChunkConsumer(nullptr);
    file_.Close();
}

std::optional<std::string> WavChunkWriter::Open() {
    if (!file_.Open(audio::AudioFormat{})) return file_.Reason();
    audio::AudioSinkFactory::SetChunkConsumer(
        [this](std::span<const std::byte> samples, std::uint64_t) { return Take(samples); });
    return std::nullopt;
}

std::uint64_t WavChunkWriter::CdFramesWritten() const { return framesWritten_ / kSamplesPerCdFrame; }

std::optional<std::string> WavChunkWriter::Take(std::span<const std::byte> samples) {
    const bool written = file_.Write(samples);
    // What reached the file counts, also of a write cut short.
    framesWritten_ = file_.PlayedFrames();
    // The count is stored before the wake, so the woken loop can read the new one. A failed write
    // wakes it too, as the count may then stay below wholeFrames_.
    if (wake_ && (!written || framesWritten_ >= wholeFrames_)) wake_();
    if (written) return std::nullopt;
    return file_.Reason();
}

}  // namespace tunavox::tool
