// A sink for tests: plays on a virtual clock that the test advances, keeps
// the timeline as it would be heard, and records every request the device
// hands it (fields, bytes, link, when it was queued, started and completed).
// Pacing and linking are checked with it without sleeping. The clock may be
// shared with other devices (the image drive's speed model), so that they
// agree on time; advancing it from anywhere wakes the audio device.
#pragma once

#include "system/devices/audio/AudioSink.h"
#include "system/devices/audio/ClockPacer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace audio {

struct CapturedRequest {
    const AHIRequest* request;
    UWORD command;
    ULONG type;
    ULONG frequency;
    LONG volume;
    LONG position;
    const AHIRequest* link;
    // Index in Requests() of the latest request the link named, or -1.
    std::ptrdiff_t linkIndex;
    std::vector<std::byte> bytes;  // copied when the request was queued
    std::uint64_t firstFrame;      // where its sound starts on the timeline
    std::chrono::nanoseconds queuedAt;
    std::chrono::nanoseconds startsAt;  // when its first frame plays, as planned when queued
    std::optional<std::chrono::nanoseconds> completedAt;
    BYTE error = 0;
};

class AudioCapture final : public AudioSink {
public:
    // On a virtual clock of its own.
    AudioCapture();
    // On a clock shared with others; the capture keeps it alive.
    explicit AudioCapture(std::shared_ptr<devices::VirtualClock> clock);
    ~AudioCapture() override;
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // The test's side: the virtual clock and what was recorded.
    void Advance(std::chrono::nanoseconds step);
    // Advances the clock by the time the given number of frames takes.
    void AdvanceFrames(std::uint64_t frames);
    std::chrono::nanoseconds Now() const;
    devices::VirtualClock& Clock() const { return *clock_; }
    // The timeline: every frame played or still to play, as it will be heard.
    std::vector<std::byte> Timeline() const;
    std::vector<CapturedRequest> Requests() const;
    bool IsOpen() const;
    AudioFormat Format() const;
    unsigned FlushCount() const;
    // Waits until the device has asked for the played position `looks` more
    // times. Two looks after an Advance mean the device has finished a whole
    // pass at the new time: whatever it was going to reply, it has. False
    // when the bound passes first.
    bool WaitForLooks(unsigned looks, std::chrono::milliseconds bound);

    // The device's side.
    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override;
    std::uint64_t Flush() override;
    void Close() override;
    bool Lost() const override { return false; }
    std::string Reason() const override { return {}; }
    std::string Name() const override { return "the capture"; }
    void SetWakeup(std::function<void()> wakeup) override;
    void Note(const RequestEvent& event) override;

private:
    void RecordQueued(const RequestEvent& event);
    void RecordCompleted(const RequestEvent& event);

    std::shared_ptr<devices::VirtualClock> clock_;
    devices::VirtualClock::ListenerId listener_;
    mutable std::mutex mutex_;
    AudioFormat format_;
    std::optional<ClockPacer> pacer_;
    std::vector<std::byte> timeline_;
    std::vector<CapturedRequest> requests_;
    std::mutex wakeupMutex_;  // held while the wakeup is set or called
    std::function<void()> wakeup_;
    bool open_ = false;
    unsigned flushes_ = 0;
    std::uint64_t looks_ = 0;
    std::condition_variable looked_;
};

}  // namespace audio
