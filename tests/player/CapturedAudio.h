// The ahi.device of the player tests: every opening plays into a capture
// sink of its own on a virtual clock, and a pump advances each clock only
// while a player waits for its older chunk (two requests in flight), so
// audio runs as fast as the player feeds it and never underruns.
#pragma once

#include "system/devices/audio/AhiDevice.h"
#include "system/devices/audio/AudioCapture.h"
#include "system/exec/Tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tunavox::test {

// What one opening of ahi.device played: the capture, and a count of the
// requests in flight for the pump's decision. It outlives the opening.
class Recording {
public:
    audio::AudioCapture capture;

    void Note(const audio::RequestEvent& event) {
        {
            std::lock_guard lock(mutex_);
            if (event.kind == audio::RequestEvent::Kind::Queued) {
                inFlight_.push_back({event.request, event.request->ahir_Std.io_Length / 4});
                ++queued_;
                return;
            }
            std::erase_if(inFlight_, [&](const InFlight& entry) { return entry.request == event.request; });
            ++completions_;
        }
        completed_.notify_all();
    }
    // Plays the older of the two requests in flight to its end and returns
    // once the device has completed it.
    void PlayDue(std::uint64_t frames) {
        std::unique_lock lock(mutex_);
        const std::size_t before = completions_;
        lock.unlock();
        capture.AdvanceFrames(frames);
        lock.lock();
        EXPECT_TRUE(completed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return completions_ > before || closed_;
        })) << "the device did not complete a request that has played";
    }
    // Frames of the older of two requests in flight, or 0 while fewer fly.
    std::uint64_t DueFrames() const {
        std::lock_guard lock(mutex_);
        return inFlight_.size() >= 2 ? std::max<std::uint64_t>(inFlight_.front().frames, 1) : 0;
    }
    std::size_t Queued() const {
        std::lock_guard lock(mutex_);
        return queued_;
    }
    // Plays every request in flight to its end, the last one too, which the
    // pump never does: for a test whose player waits for a chunk it should
    // not wait for, so that the test can go on and show what was heard.
    void PlayOut() {
        std::uint64_t frames = 0;
        {
            std::lock_guard lock(mutex_);
            for (const InFlight& entry : inFlight_) frames += entry.frames;
        }
        capture.AdvanceFrames(frames);
    }
    // The device let go of the sink: nothing is in flight on it any more.
    void Closed() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            inFlight_.clear();
        }
        completed_.notify_all();
    }

    // The output goes away, as when a sound server dies; the device is rung
    // so that it notices at once.
    void Lose() {
        lost_ = true;
        std::lock_guard lock(mutex_);
        if (wakeup_) wakeup_();
    }
    bool Lost() const { return lost_; }
    void SetWakeup(std::function<void()> wakeup) {
        std::lock_guard lock(mutex_);
        wakeup_ = std::move(wakeup);
    }

private:
    struct InFlight {
        const AHIRequest* request;
        std::uint64_t frames;
    };
    mutable std::mutex mutex_;
    std::deque<InFlight> inFlight_;
    std::size_t queued_ = 0;
    std::size_t completions_ = 0;
    bool closed_ = false;
    std::condition_variable completed_;
    std::atomic<bool> lost_{false};
    std::function<void()> wakeup_;
};

// The sink the device owns; it hands everything to its Recording.
class RecordingSink final : public audio::AudioSink {
public:
    explicit RecordingSink(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
    bool Open(const audio::AudioFormat& format) override { return recording_->capture.Open(format); }
    bool Write(std::span<const std::byte> frames) override { return recording_->capture.Write(frames); }
    std::uint64_t PlayedFrames() override { return recording_->capture.PlayedFrames(); }
    std::uint64_t Flush() override { return recording_->capture.Flush(); }
    void Close() override {
        recording_->capture.Close();
        recording_->Closed();
    }
    bool Lost() const override { return recording_->Lost(); }
    std::string Reason() const override { return "the test's sound server went away"; }
    std::string Name() const override { return "the test's sound server"; }
    void SetWakeup(std::function<void()> wakeup) override {
        recording_->SetWakeup(wakeup);
        recording_->capture.SetWakeup(std::move(wakeup));
    }
    void Note(const audio::RequestEvent& event) override {
        recording_->capture.Note(event);
        recording_->Note(event);
    }

private:
    std::shared_ptr<Recording> recording_;
};

class CapturedAudio {
public:
    CapturedAudio()
        : device_(
              [this](const audio::AudioFormat& format) {
                  if (refuse_) return audio::AudioSinkFactory::Opened{nullptr, "the test's sound output refuses"};
                  auto recording = std::make_shared<Recording>();
                  auto sink = std::make_unique<RecordingSink>(recording);
                  sink->Open(format);
                  std::lock_guard lock(mutex_);
                  recordings_.push_back(std::move(recording));
                  return audio::AudioSinkFactory::Opened{std::move(sink), {}};
              },
              [this](const std::string& report) {
                  if (!lossCaused_) ADD_FAILURE() << "a capture is lost only when a test loses it: " << report;
              }) {
        record_ = exec::AddDevice(audio::AhiDevice::kName, &device_);
        pump_ = std::thread([this] { Pump(); });
    }
    ~CapturedAudio() {
        stop_ = true;
        Poke();
        pump_.join();
        exec::RemoveDevice(record_);
    }
    CapturedAudio(const CapturedAudio&) = delete;
    CapturedAudio& operator=(const CapturedAudio&) = delete;

    bool Added() const { return record_ != nullptr; }
    std::size_t Openings() const {
        std::lock_guard lock(mutex_);
        return recordings_.size();
    }
    // What the n-th opening of ahi.device played.
    Recording& Opening(std::size_t n) {
        std::lock_guard lock(mutex_);
        return *recordings_.at(n);
    }
    // From now on the pump lets only this many more chunks finish playing,
    // so a player stays blocked in its wait for the older chunk.
    void Hold(long completions = 0) {
        credits_ = completions;
        Poke();
    }
    void Allow(long completions) {
        credits_ += completions;
        Poke();
    }
    void Release() {
        credits_ = kUnlimited;
        Poke();
    }
    // The n-th opening's output goes away while it plays, as when the sound
    // server dies; ahi.device then goes on on the system clock.
    void LoseOpening(std::size_t n) {
        lossCaused_ = true;
        Opening(n).Lose();
    }
    // While set, opening ahi.device fails as with no sound output to reach.
    void RefuseOpenings(bool refuse) { refuse_ = refuse; }
    // Returns once the n-th opening has had count writes queued.
    void AwaitWrites(std::size_t n, std::size_t count) {
        exec::AwaitRunStates([&] { return Openings() > n && Opening(n).Queued() >= count; });
    }

private:
    static constexpr long kUnlimited = 1L << 30;

    // Makes the pump look again.
    static void Poke() { exec::NoteRunStateObservers(); }

    Recording* DueRecording(std::uint64_t& frames) {
        if (credits_ <= 0) return nullptr;
        std::lock_guard lock(mutex_);
        for (auto& recording : recordings_) {
            if ((frames = recording->DueFrames()) != 0) return recording.get();
        }
        return nullptr;
    }

    void Pump() {
        for (;;) {
            Recording* due = nullptr;
            std::uint64_t frames = 0;
            exec::AwaitRunStates([&] { return stop_ || (due = DueRecording(frames)) != nullptr; });
            if (stop_) return;
            --credits_;
            due->PlayDue(frames);
        }
    }

    audio::AhiDevice device_;
    Device* record_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Recording>> recordings_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refuse_{false};
    std::atomic<bool> lossCaused_{false};
    std::atomic<long> credits_{kUnlimited};
    std::thread pump_;
};

}  // namespace tunavox::test
