// The clock that paces sinks without a sound card of their own (null, WAV in
// real time, the device after its output was lost), and the virtual clock
// that tests advance by hand.
#pragma once

#include <chrono>
#include <mutex>

namespace audio {

class AudioClock {
public:
    virtual ~AudioClock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
};

class SystemAudioClock final : public AudioClock {
public:
    std::chrono::nanoseconds Now() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

// Stands still until Advance; starts at zero.
class VirtualAudioClock final : public AudioClock {
public:
    std::chrono::nanoseconds Now() const override;
    void Advance(std::chrono::nanoseconds step);

private:
    mutable std::mutex mutex_;
    std::chrono::nanoseconds now_{0};
};

}  // namespace audio
