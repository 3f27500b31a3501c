// The checksums of every track of a render, computed as the audio streams
// past, with no second pass over the files, on a thread of their own so
// that the player's task, which also reads and writes, never waits on them.
//
// Producer: the player's task calls BeginTrack, Samples and EndTrack (the
// TrackConsumer contract); Samples copies the samples into a bounded queue
// and goes on, waiting only while the queue is full. Consumer: the checksum
// thread, the only one that touches the checksummer and the tracks while
// steps are queued. Tracks() waits until the thread has taken every step,
// so the main task reads it once the render has ended. The consumer owns
// the thread; the destructor drains the queue and joins it.
#pragma once

#include "tools/tunavox/TrackChecksums.h"
#include "tools/tunavox/TrackConsumer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tunavox::tool {

struct ChecksummedTrack {
    RenderTrack track;
    TrackChecksums sums;
    bool complete = false;  // every frame of the track arrived
};

class ChecksumConsumer final : public TrackConsumer {
public:
    ChecksumConsumer();
    ~ChecksumConsumer() override;
    ChecksumConsumer(const ChecksumConsumer&) = delete;
    ChecksumConsumer& operator=(const ChecksumConsumer&) = delete;

    void BeginTrack(const RenderTrack& track) override;
    void Samples(std::span<const std::int16_t> interleaved) override;
    void EndTrack(bool complete) override;

    // Every track begun so far, once the thread has summed all it was given.
    const std::vector<ChecksummedTrack>& Tracks() const;

private:
    // One call of the contract, as the thread takes it.
    struct Step {
        enum class Kind { Begin, Samples, End } kind;
        RenderTrack track;                  // Begin
        std::vector<std::int16_t> samples;  // Samples
        bool complete = false;              // End
    };

    void Queue(Step step);
    void Run();
    void Take(Step& step);

    // The thread's alone while steps are queued.
    std::optional<TrackChecksummer> current_;
    std::vector<ChecksummedTrack> tracks_;

    mutable std::mutex mutex_;
    mutable std::condition_variable queued_;   // a step or the end came
    mutable std::condition_variable drained_;  // room came, or the queue ran dry
    std::deque<Step> queue_;
    std::vector<std::vector<std::int16_t>> spare_;  // buffers the thread is done with, for the next copies
    std::size_t queuedSamples_ = 0;
    bool busy_ = false;  // the thread is taking a step outside the lock
    bool ending_ = false;
    std::thread thread_;  // last: started once the rest is made
};

}  // namespace tunavox::tool
