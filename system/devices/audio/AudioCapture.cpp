/*
 * Simulates playback on a virtual clock and logs what the device asks for. Write extends the
 * timeline and tells the pacer how many frames came, the pacer turns clock time into a played
 * position, and Note turns events into records. Open creates the pacer, so it must come before
 * Write, PlayedFrames and Flush. The log and timeline are guarded by mutex_, the wakeup by
 * wakeupMutex_.
 */
#include "system/devices/audio/AudioCapture.h"

#include "system/devices/Ahi.h"

#include <algorithm>

namespace audio {

AudioCapture::AudioCapture() : AudioCapture(std::make_shared<devices::VirtualClock>()) {}

// Whoever advances the clock wakes the device, which then looks at the time
// again. Rung under the wakeup's own lock, not the capture's: the device
// takes its own lock and then ours.
AudioCapture::AudioCapture(std::shared_ptr<devices::VirtualClock> clock)
    : clock_(std::move(clock)), listener_(clock_->AddListener([this] {
          std::lock_guard lock(wakeupMutex_);
          if (wakeup_) wakeup_();
      })) {}

// A shared clock can outlive the capture, and its listener holds a bare pointer to this object.
AudioCapture::~AudioCapture() { clock_->RemoveListener(listener_); }

void AudioCapture::Advance(std::chrono::nanoseconds step) { clock_->Advance(step); }

void AudioCapture::AdvanceFrames(std::uint64_t frames) {
    // Format releases mutex_ before the clock moves, so a woken device can call back into the
    // capture.
    const std::uint64_t rate = Format().frameRate;
    // Rounded up, so that the frames have surely played afterwards.
    Advance(std::chrono::nanoseconds((frames * 1'000'000'000 + rate - 1) / rate));
}

std::chrono::nanoseconds AudioCapture::Now() const { return clock_->Now(); }

std::vector<std::byte> AudioCapture::Timeline() const {
    std::lock_guard lock(mutex_);
    return timeline_;
}

std::vector<CapturedRequest> AudioCapture::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool AudioCapture::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

AudioFormat AudioCapture::Format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

unsigned AudioCapture::FlushCount() const {
    std::lock_guard lock(mutex_);
    return flushes_;
}

bool AudioCapture::Open(const AudioFormat& format) {
    std::lock_guard lock(mutex_);
    format_ = format;
    pacer_.emplace(*clock_, format.frameRate);
    open_ = true;
    return true;
}

bool AudioCapture::Write(std::span<const std::byte> frames) {
    std::lock_guard lock(mutex_);
    timeline_.insert(timeline_.end(), frames.begin(), frames.end());
    pacer_->Append(frames.size() / format_.BytesPerFrame());
    return true;
}

std::uint64_t AudioCapture::PlayedFrames() {
    std::lock_guard lock(mutex_);
    ++looks_;
    looked_.notify_all();
    return pacer_->Played();
}

bool AudioCapture::WaitForLooks(unsigned looks, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // Counted from now: after 7 looks, a call asking for 2 waits for the ninth.
    const std::uint64_t target = looks_ + looks;
    return looked_.wait_for(lock, bound, [&] { return looks_ >= target; });
}

std::uint64_t AudioCapture::Flush() {
    std::lock_guard lock(mutex_);
    const std::uint64_t cut = pacer_->Cut();
    // Drops the frames after the cut, so the next write lands where playback stopped: a cut at
    // frame 1000 keeps 4000 bytes of 4-byte frames.
    timeline_.resize(cut * format_.BytesPerFrame());
    ++flushes_;
    return cut;
}

void AudioCapture::Close() {
    std::lock_guard lock(mutex_);
    // Only the flag changes; the timeline and the records stay readable after closing.
    open_ = false;
}

void AudioCapture::SetWakeup(std::function<void()> wakeup) {
    // Waits out a wakeup in progress, so the old function is no longer running once this returns.
    std::lock_guard lock(wakeupMutex_);
    wakeup_ = std::move(wakeup);
}

void AudioCapture::Note(const RequestEvent& event) {
    std::lock_guard lock(mutex_);
    if (event.kind == RequestEvent::Kind::Queued) {
        RecordQueued(event);
    } else {
        RecordCompleted(event);
    }
}

void AudioCapture::RecordQueued(const RequestEvent& event) {
    const AHIRequest& request = *event.request;
    CapturedRequest record{};
    record.request = event.request;
    record.command = request.ahir_Std.io_Command;
    record.type = request.ahir_Type;
    record.frequency = request.ahir_Frequency;
    record.volume = request.ahir_Volume;
    record.position = request.ahir_Position;
    record.link = request.ahir_Link;
    record.linkIndex = -1;
    // Searched from the newest back, because a request may be queued repeatedly: if it is at 0 and
    // 2, the link means 2. A null link skips the search and leaves -1.
    for (std::size_t i = requests_.size(); record.link && i-- > 0;) {
        if (requests_[i].request == record.link) {
            record.linkIndex = std::ptrdiff_t(i);
            break;
        }
    }
    if (request.ahir_Std.io_Data && request.ahir_Std.io_Length) {
        const auto* data = static_cast<const std::byte*>(request.ahir_Std.io_Data);
        record.bytes.assign(data, data + request.ahir_Std.io_Length);
    }
    record.firstFrame = event.firstFrame;
    record.queuedAt = clock_->Now();
    // A planned start already past becomes now: planned for 300 ms but queued at 500 ms gives 500
    // ms. Before Open there is no pacer, and the queue time is used.
    record.startsAt = pacer_ ? std::max(record.queuedAt, pacer_->TimeOf(event.firstFrame)) : record.queuedAt;
    requests_.push_back(std::move(record));
}

void AudioCapture::RecordCompleted(const RequestEvent& event) {
    for (std::size_t i = requests_.size(); i-- > 0;) {
        CapturedRequest& record = requests_[i];
        // A reused request has several records under one pointer; the newest one still open is
        // completed. Without a match the log stays as it is.
        if (record.request == event.request && !record.completedAt) {
            record.completedAt = clock_->Now();
            record.error = event.error;
            return;
        }
    }
}

}  // namespace audio
