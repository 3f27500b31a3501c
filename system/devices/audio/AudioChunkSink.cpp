/*
 * Passes each write straight to the consumer and counts its frames as played once accepted. The
 * first failure, or a missing consumer found by Open, refuses later writes until a new Open clears
 * it.
 */
#include "system/devices/audio/AudioChunkSink.h"

namespace audio {

AudioChunkSink::AudioChunkSink(ChunkConsumer consumer) : consumer_(std::move(consumer)) {}

bool AudioChunkSink::Open(const AudioFormat& format) {
    format_ = format;
    framesTaken_ = 0;
    failure_.reset();
    if (!consumer_) failure_ = "no program has installed a chunk consumer";
    return !failure_;
}

bool AudioChunkSink::Write(std::span<const std::byte> frames) {
    if (failure_) return false;
    const std::uint64_t count = frames.size() / format_.BytesPerFrame();
    failure_ = consumer_(frames, count);
    if (failure_) return false;
    framesTaken_ += count;
    return true;
}

}  // namespace audio
