// Plays through a PulseAudio server (PipeWire desktops serve the same
// protocol), with the asynchronous API: a threaded main loop and one
// playback stream. Frames are written to the server as soon as they are
// handed over, so its buffer stays ahead of the listener; what has been
// heard is read from the stream's timing information, as the server last
// gave it: a look asks for it afresh without waiting, and the answer rings
// the wakeup, so the device looks again. Between answers, what is likely
// heard is carried on at the frame rate from the last one, so the device
// asks when a request has likely played out, and once.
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
    std::uint64_t LikelyPlayedFrames(std::uint64_t played) override;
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
    // Where the next write must go beyond the write index, in bytes: after
    // the stream ran dry the server may have read on past what was written
    // (PipeWire's pads a drained tail to its cycle). With the main loop
    // locked.
    std::int64_t BytesReadPastTheEnd();
    // played_ carried on at the frame rate from the server's answer given at
    // `answeredAt` (on libpulse's clock), less a margin (so it may be below
    // played_), up to what was written.
    std::uint64_t Reckoned(std::uint64_t answeredAt) const;

    AudioFormat format_;
    std::unique_ptr<Connection> connection_;
    std::uint64_t written_ = 0;
    std::uint64_t played_ = 0;  // never goes back, even when the server's figures do
    std::uint64_t likely_ = 0;  // Reckoned() at the last look
    // Bytes of the stream that hold no frame of the timeline: what the
    // server read past its end before the next write.
    std::int64_t skipped_ = 0;
};

}  // namespace audio
