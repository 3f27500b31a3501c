// Plays into nothing, at the pace of a clock: requests take as long as the
// sound would, so a player driven by it runs in real time without a sound card.
#pragma once

#include "system/devices/audio/AudioSink.h"
#include "system/devices/audio/ClockPacer.h"

#include <optional>

namespace audio {

class AudioNull final : public AudioSink {
public:
    // Paced by the system clock.
    AudioNull();
    // Paced by the given clock, which must outlive the sink.
    explicit AudioNull(const devices::Clock& clock);

    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override;
    std::uint64_t Flush() override;
    void Close() override {}
    bool Lost() const override { return false; }
    std::string Reason() const override { return {}; }
    std::string Name() const override { return "the null output (silence)"; }

private:
    const devices::Clock& clock_;
    AudioFormat format_;
    std::optional<ClockPacer> pacer_;
};

}  // namespace audio
