// The stream a render plays, as ahi.device's output "program" hands it over:
// each chunk the player plays goes to the track splitter on the player's
// task, at once, and is counted for render's loop on the main task.
//
// A file that fails (no space, an I/O error) ends the stream: the chunk
// that finds the failure answers it to ahi.device, which then ends its
// output with the file's error.
#pragma once

#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/TrackSplitter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tunavox::tool {

class RenderStream {
public:
    // Why the render's files have failed, if they have; any task may ask.
    using FailureCheck = std::function<std::optional<std::string>()>;

    // wholeFrames: the CD frames of the whole render.
    RenderStream(TrackSplitter& splitter, std::uint32_t wholeFrames, FailureCheck failure);
    // The same with a stage before the splitter (the drive's read offset):
    // wholeFrames are then the frames the player reads.
    using Samples = std::function<void(std::span<const std::int16_t> interleaved)>;
    RenderStream(Samples samples, std::uint32_t wholeFrames, FailureCheck failure);
    // Uninstalls the consumer. The player must have stopped writing before
    // (it closes ahi.device when it stops).
    ~RenderStream();
    RenderStream(const RenderStream&) = delete;
    RenderStream& operator=(const RenderStream&) = delete;

    // Installs the stream as the consumer of ahi.device's output "program".
    void Install();
    // CD frames the splitter has taken so far; any task may ask.
    std::uint64_t CdFramesTaken() const { return samplesTaken_ / kSamplesPerFrame; }
    // Called on the player's task when the last frame has been taken, or a
    // file has failed: render's loop wakes then, not at its next look. Set
    // before the player starts.
    void WhenWholeOrFailed(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    std::optional<std::string> Take(std::span<const std::byte> samples);

    Samples samples_;
    const std::uint64_t wholeSamples_;
    FailureCheck failure_;
    std::atomic<std::uint64_t> samplesTaken_{0};
    std::function<void()> wake_;
};

}  // namespace tunavox::tool
