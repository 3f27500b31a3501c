// Hands every chunk that ahi.device plays to a function a program installs,
// as fast as the device gives it: a sink that plays a write as it takes it,
// so ahi.device replies each write inside BeginIO.
//
// Producer: the task that sends a write (a player), inside BeginIO with the
// unit's lock held; ahi.device writes its requests' frames in the order they
// play, each frame once. Consumer: the installed function, called on that
// same task, one chunk at a time. It must not block long (the player waits
// for it, and the unit's lock is held) and must not call ahi.device. Each
// opening of ahi.device has a sink of its own with the same function, so
// with several openings (players on several drives) it is called from each
// one's task, possibly at the same time.
#pragma once

#include "system/devices/audio/AudioSink.h"

#include <functional>
#include <optional>

namespace audio {

// Takes a chunk of 16-bit stereo at 44100 Hz in host byte order, `frames`
// frames long. Answers nothing when it took the chunk, else why it could
// not; that failure is final: the sink takes nothing more.
using ChunkConsumer =
    std::function<std::optional<std::string>(std::span<const std::byte> samples, std::uint64_t frames)>;

class AudioChunkSink final : public AudioSink {
public:
    explicit AudioChunkSink(ChunkConsumer consumer);

    bool Open(const AudioFormat& format) override;
    bool Write(std::span<const std::byte> frames) override;
    std::uint64_t PlayedFrames() override { return framesTaken_; }
    // What was handed over cannot be taken back.
    std::uint64_t Flush() override { return framesTaken_; }
    void Close() override {}
    bool Lost() const override { return false; }
    bool Failed() const override { return failure_.has_value(); }
    std::string Reason() const override { return failure_.value_or(""); }
    std::string Name() const override { return "the program's chunk consumer"; }
    bool PlaysWhenWritten() const override { return true; }

private:
    ChunkConsumer consumer_;
    AudioFormat format_;
    std::uint64_t framesTaken_ = 0;
    std::optional<std::string> failure_;
};

}  // namespace audio
