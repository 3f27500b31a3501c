// Plays through a PulseAudio server (PipeWire desktops serve the same
// protocol), with the asynchronous API: libpulse's plain main loop and one
// playback stream. Frames are written to the server as soon as they are
// handed over, so its buffer stays ahead of the listener; what has been
// heard is read from the stream's timing information, as the server last
// gave it: a look asks for it afresh without waiting, and the answer rings
// the wakeup, so the device looks again. Told the ends of the device's
// requests, the loop sends the query once the next end is likely heard
// (reckoned at the frame rate from the last answer), and rings only for an
// answer that shows an end heard.
//
// The loop runs in the device's watcher while it waits (HandOverLoop), so
// the query, its answer and the reply to the request all happen in one
// thread: a request costs no hand-off between threads. Used alone, the sink
// runs the loop in a thread of its own.
#pragma once

#include "system/devices/audio/AudioSink.h"

#include <memory>
#include <thread>
#include <vector>

namespace audio {

class AudioPulse final : public AudioSink {
public:
    AudioPulse();
    ~AudioPulse() override;

    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override;
    bool RingWhenPlayed(std::span<const std::uint64_t> ends) override;
    std::uint64_t Flush() override;
    void Close() override;
    bool Lost() const override;
    std::string Reason() const override;
    std::string Name() const override { return "PulseAudio"; }
    void SetWakeup(std::function<void()> wakeup) override;
    bool HandOverLoop() override;
    void WaitFor(std::chrono::nanoseconds timeout) override;
    void Wake() override;

    // Where the client library looks for the server, for messages.
    static std::string ServerDescription();

private:
    struct Connection;  // the main loop, context and stream, behind libpulse's types

    // The sink's own thread at the main loop, until HandOverLoop.
    void RunOwnLoop();
    void StopOwnLoop();
    bool Connect();
    bool StartStream();
    void Fail(std::string reason);
    // Where the next write must go beyond the write index, in bytes: after
    // the stream ran dry the server may have read on past what was written
    // (PipeWire's pads a drained tail to its cycle). With the main loop
    // locked.
    std::int64_t BytesReadPastTheEnd();
    // With the main loop locked, as every function below: brings played_ up
    // to what the server's last timing answer says was heard.
    void ReadAnswer();
    // Reads a fresh answer and times the next query; true when the answer is
    // news to the device.
    bool TakeAnswer();
    // Times a query for when the first of ends_ not yet heard is likely
    // heard, reckoned from the last answer at the frame rate.
    void TimeQuery();

    AudioFormat format_;
    std::unique_ptr<Connection> connection_;
    std::uint64_t written_ = 0;
    std::uint64_t played_ = 0;         // never goes back, even when the server's figures do
    bool serverPlaying_ = false;       // as of the last answer
    std::vector<std::uint64_t> ends_;  // the device's requests' ends, to ring at
    std::uint64_t queryFor_ = 0;       // the end the query timer is set for; 0 for none
    // Bytes of the stream that hold no frame of the timeline: what the
    // server read past its end before the next write.
    std::int64_t skipped_ = 0;
    std::thread ownLoop_;  // runs the main loop until the watcher takes it over
};

}  // namespace audio
