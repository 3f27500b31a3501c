#include "tools/tunavox/WavRangeFile.h"
#include "tools/tunavox/PlayPlan.h"

namespace tunavox::tool {

WavRangeFile::WavRangeFile(const std::string& path, std::uint32_t streamFrames)
    : file_(path, audio::WavPacing::AsFastAsPossible, std::uint64_t(streamFrames) * kSamplesPerFrame) {}

WavRangeFile::~WavRangeFile() { file_.Close(); }

std::optional<std::string> WavRangeFile::Open() {
    if (!file_.Open(audio::AudioFormat{})) return file_.Reason();
    return std::nullopt;
}

std::uint64_t WavRangeFile::CdFramesWritten() const { return framesWritten_ / kSamplesPerFrame; }

std::optional<std::string> WavRangeFile::Failure() const {
    // The reason is set before the flag, and never again after it.
    if (!failed_) return std::nullopt;
    return file_.Reason();
}

void WavRangeFile::Samples(std::span<const std::int16_t> interleaved) {
    if (failed_) return;
    const bool written = file_.Write(std::as_bytes(interleaved));
    // What reached the file counts, also of a write cut short.
    framesWritten_ = file_.PlayedFrames();
    if (!written) failed_ = true;
}

}  // namespace tunavox::tool
