#include "tools/tunavox/ChecksumConsumer.h"
#include "tools/tunavox/PlayPlan.h"

#include <utility>

namespace tunavox::tool {
namespace {

// 4 MB, 24 seconds of audio: a render reads that in a few milliseconds, so
// the player's task waits only on a thread that has fallen far behind, and a
// batch (a quarter) wakes the thread a few times a second of rendering.
constexpr std::size_t kQueueSamples = std::size_t(1) << 21;
constexpr std::size_t kBatchSamples = kQueueSamples / 4;

}  // namespace

ChecksumConsumer::ChecksumConsumer() : thread_([this] { Run(); }) {}

ChecksumConsumer::~ChecksumConsumer() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    queued_.notify_one();
    thread_.join();
}

void ChecksumConsumer::BeginTrack(const RenderTrack& track) { Queue({Step::Kind::Begin, track, {}, false}); }

void ChecksumConsumer::Samples(std::span<const std::int16_t> interleaved) {
    std::vector<std::int16_t> copy;
    {
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            copy = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    copy.assign(interleaved.begin(), interleaved.end());
    Queue({Step::Kind::Samples, {}, std::move(copy), false});
}

void ChecksumConsumer::EndTrack(bool complete) { Queue({Step::Kind::End, {}, {}, complete}); }

const std::vector<ChecksummedTrack>& ChecksumConsumer::Tracks() const {
    queued_.notify_one();  // for what is queued short of a batch
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return tracks_;
}

// The thread is woken only once a batch has gathered, or at a track's end:
// woken for every chunk, it would take the core from the player's task as
// often as the player hands a chunk over.
void ChecksumConsumer::Queue(Step step) {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return queuedSamples_ < kQueueSamples; });
    const bool wake = step.kind == Step::Kind::End || queuedSamples_ + step.samples.size() >= kBatchSamples;
    queuedSamples_ += step.samples.size();
    queue_.push_back(std::move(step));
    lock.unlock();
    if (wake) queued_.notify_one();
}

// The checksum thread: takes the queued steps in order until the end.
void ChecksumConsumer::Run() {
    for (;;) {
        Step step;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return !queue_.empty() || ending_; });
            if (queue_.empty()) return;
            step = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        Take(step);
        {
            const std::lock_guard lock(mutex_);
            queuedSamples_ -= step.samples.size();
            busy_ = false;
            if (step.kind == Step::Kind::Samples) spare_.push_back(std::move(step.samples));
        }
        drained_.notify_all();
    }
}

void ChecksumConsumer::Take(Step& step) {
    switch (step.kind) {
    case Step::Kind::Begin:
        tracks_.push_back({step.track, {}, false});
        current_.emplace(AudioPosition{step.track.audioIndex, step.track.audioCount},
                         std::uint64_t(step.track.frames) * kSamplesPerFrame);
        break;
    case Step::Kind::Samples:
        if (current_) current_->Add(step.samples);
        break;
    case Step::Kind::End:
        if (!current_) break;
        tracks_.back().sums = current_->Result();
        tracks_.back().complete = step.complete;
        current_.reset();
        break;
    }
}

}  // namespace tunavox::tool
