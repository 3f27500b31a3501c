// Plays through ALSA (libasound), for machines without a sound server. A
// writer thread of the sink feeds the device from a queue, so writes return
// at once; snd_pcm_delay tells what has been heard, snd_pcm_drop cuts.
#pragma once

#include "system/devices/audio/AudioSink.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace audio {

class AudioAlsa final : public AudioSink {
public:
    // An ALSA device name: "default", "pulse", "hw:0,0" ...
    explicit AudioAlsa(std::string device);
    ~AudioAlsa() override;

    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override;
    std::uint64_t Flush() override;
    void Close() override;
    bool Lost() const override;
    std::string Reason() const override;
    std::string Name() const override { return "the ALSA device " + device_; }
    void SetWakeup(std::function<void()> wakeup) override;

private:
    void WriterLoop();
    // Hands queued frames to the device; false when the queue is empty.
    bool Feed(std::unique_lock<std::mutex>& lock);
    void UpdatePlayed();
    void CutOnWriterThread();
    void MarkLost(const char* what, long error);

    std::string device_;
    AudioFormat format_;
    snd_pcm_t* pcm_ = nullptr;
    std::thread writer_;
    std::vector<std::byte> chunk_;  // the writer thread's copy of what it hands over

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::byte> queue_;  // written, not yet handed to the device
    std::uint64_t submitted_ = 0;  // timeline frames handed to the device
    std::uint64_t played_ = 0;
    bool flushRequested_ = false;
    bool stopping_ = false;
    bool lost_ = false;
    std::string reason_;
    std::function<void()> wakeup_;
};

}  // namespace audio
