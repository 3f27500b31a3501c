// Plays through a PulseAudio server (PipeWire desktops serve the same
// protocol), with the asynchronous API: a threaded main loop and one
// playback stream. Frames are written to the server as soon as they are
// handed over, so its buffer stays ahead of the listener; what has been
// heard is read from the stream's timing information.
#pragma once

#include "system/devices/audio/AudioSink.h"

#include <memory>

namespace audio {

class AudioPulse final : public AudioSink {
public:
    AudioPulse();
    ~AudioPulse() override;

    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override;
    std::uint64_t Flush() override;
    void Close() override;
    bool Lost() const override;
    std::string Reason() const override;
    std::string Name() const override { return "PulseAudio"; }
    void SetWakeup(std::function<void()> wakeup) override;

    // Where the client library looks for the server, for messages.
    static std::string ServerDescription();

private:
    struct Connection;  // the main loop, context and stream, behind libpulse's types

    bool Connect();
    bool StartStream();
    void Fail(std::string reason);

    AudioFormat format_;
    std::unique_ptr<Connection> connection_;
    std::uint64_t written_ = 0;
    std::uint64_t played_ = 0;  // never goes back, even when the server's figures do
};

}  // namespace audio
