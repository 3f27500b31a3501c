// A sink that cannot open, standing in for a back-end this build lacks
// (the cross build has neither libpulse nor libasound).
#pragma once

#include "system/devices/audio/AudioSink.h"

namespace audio {

class AudioUnavailable final : public AudioSink {
public:
    AudioUnavailable(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}

    bool Open(const AudioFormat&) override { return false; }
    bool Write(std::span<const std::byte>) override { return false; }
    std::uint64_t PlayedFrames() override { return 0; }
    std::uint64_t Flush() override { return 0; }
    void Close() override {}
    bool Lost() const override { return false; }
    std::string Reason() const override { return reason_; }
    std::string Name() const override { return name_; }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace audio
