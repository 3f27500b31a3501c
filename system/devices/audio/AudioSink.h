// The sound output behind ahi.device: one back-end per file (PulseAudio,
// ALSA, WAV file, null, capture), all behind this interface.
#pragma once

#include "system/exec/Types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct AHIRequest;

namespace audio {

// Interleaved signed 16-bit samples in host byte order.
struct AudioFormat {
    unsigned frameRate = 44100;
    unsigned channels = 2;

    unsigned BytesPerFrame() const { return channels * 2; }
};

// What the device tells a sink about the requests it plays, for sinks that
// record them (the capture sink); other sinks ignore it.
struct RequestEvent {
    enum class Kind { Queued, Completed };
    Kind kind;
    const AHIRequest* request;
    std::uint64_t firstFrame;  // where the request's sound starts on the timeline
    BYTE error;                // io_Error of a completed request
};

// A sink plays one timeline: every frame written goes at its end, and
// PlayedFrames says how much of it has been heard. The device calls a sink
// from one thread at a time (under its own lock); a sink's internal threads
// synchronise with it themselves.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Starts the output; false with Reason() set when it cannot.
    virtual bool Open(const AudioFormat& format) = 0;
    // Appends whole frames to the timeline and returns without waiting for
    // them to play; the sink keeps its own copy. False once the output is
    // lost.
    virtual bool Write(std::span<const std::byte> frames) = 0;
    // Frames of the timeline heard so far; never more than were written.
    virtual std::uint64_t PlayedFrames() = 0;
    // Asks the sink to ring its wakeup once PlayedFrames reaches any of
    // these timeline positions (the ends of the requests in flight, in
    // order), so the device need not look by the clock. False when the sink
    // cannot; the device then looks by the clock.
    virtual bool RingWhenPlayed(std::span<const std::uint64_t> ends) {
        (void)ends;
        return false;
    }
    // Drops every frame that has not reached the listener yet and returns
    // the timeline position from which audio was dropped; the next write
    // continues there.
    virtual std::uint64_t Flush() = 0;
    virtual void Close() = 0;
    // True once the output has gone away while open (a sound server that
    // died); the sink then plays nothing and Reason() says what happened.
    virtual bool Lost() const = 0;
    // True once the output has failed for good (a file that cannot be
    // written: no space, an I/O error): a fresh one would fail alike, so the
    // device does not try again. The sink then plays nothing more, and
    // Reason() names what failed and why.
    virtual bool Failed() const { return false; }
    virtual std::string Reason() const = 0;
    // What the output is, for a person: "PulseAudio", "the WAV file x.wav".
    virtual std::string Name() const = 0;
    // True when a frame counts as heard as soon as it is written (a file
    // written as fast as possible), so the device can reply a write at once.
    virtual bool PlaysWhenWritten() const { return false; }

    // Sinks whose progress does not follow the system clock (the capture's
    // virtual clock), or that can be lost, call this when something changed,
    // so the device looks again at once. It may be called from any thread.
    // Once SetWakeup returns, the wakeup it replaced is not running and is
    // never called again, so its owner may go.
    virtual void SetWakeup(std::function<void()> wakeup) { (void)wakeup; }
    // A sink with an event loop of its own (a sound server's client) can
    // have the device's watcher run it while the watcher waits, which spares
    // a thread of the sink's and the hand-offs between the two. True when
    // the sink hands its loop over: from then on it runs only inside
    // WaitFor, which returns when the sink rings, when Wake is called (from
    // any thread) or when the timeout passes. False: the caller waits
    // elsewhere and WaitFor and Wake are never called.
    virtual bool HandOverLoop() { return false; }
    virtual void WaitFor(std::chrono::nanoseconds timeout) { (void)timeout; }
    virtual void Wake() {}
    virtual void Note(const RequestEvent& event) { (void)event; }
};

}  // namespace audio
