/*
 * Hands a render's samples on as the player plays them and keeps count of them. Install registers
 * Take with the sink factory; Take then passes each chunk on, counts it and answers with the
 * failure check's result. Call WhenWholeOrFailed before the player starts, since Take reads the
 * callback without a lock.
 */
#include "tools/tunavox/RenderStream.h"

#include "system/devices/audio/AudioSinkFactory.h"

#include <cassert>

namespace tunavox::tool {

RenderStream::RenderStream(TrackSplitter& splitter, std::uint32_t wholeFrames, FailureCheck failure)
    : RenderStream([&splitter](std::span<const std::int16_t> samples) { splitter.Samples(samples); }, wholeFrames,
                   std::move(failure)) {}

RenderStream::RenderStream(Samples samples, std::uint32_t wholeFrames, FailureCheck failure)
    : samples_(std::move(samples)),
      wholeSamples_(std::uint64_t(wholeFrames) * kSamplesPerFrame),
      failure_(std::move(failure)) {}

RenderStream::~RenderStream() { audio::AudioSinkFactory::SetChunkConsumer(nullptr); }

void RenderStream::Install() {
    audio::AudioSinkFactory::SetChunkConsumer(
        [this](std::span<const std::byte> samples, std::uint64_t) { return Take(samples); });
}

std::optional<std::string> RenderStream::Take(std::span<const std::byte> samples) {
    // ahi.device's buffers hold whole 16-bit samples.
    assert(reinterpret_cast<std::uintptr_t>(samples.data()) % alignof(std::int16_t) == 0);
    const std::span<const std::int16_t> interleaved(reinterpret_cast<const std::int16_t*>(samples.data()),
                                                    samples.size() / sizeof(std::int16_t));
    samples_(interleaved);
    // A count is one left and right pair: 2352 bytes hold 1176 values and add 588.
    samplesTaken_ += interleaved.size() / 2;
    std::optional<std::string> failure = failure_();
    // The count is raised first, so the woken loop sees it; chunks past the end wake it again.
    if (wake_ && (failure || samplesTaken_ >= wholeSamples_)) wake_();
    return failure;
}

}  // namespace tunavox::tool
