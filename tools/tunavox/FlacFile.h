// One FLAC file that a render writes, encoded by libFLAC++ on a thread of
// its own so that the player's task never waits on the encoder.
//
// Producer: the task that calls Write (the player's, through a track
// consumer), which copies the samples into a bounded queue and goes on; it
// waits only while the queue is full, when the encoder has fallen that far
// behind. Consumer: the encoder thread, the only one that touches the
// encoder and the file descriptor after Open. The FlacFile owns the thread:
// Close (or the destructor, on every other path) drains the queue, finishes
// the file and joins it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tunavox::tool {

// A Vorbis comment, NAME=value.
using FlacTag = std::pair<std::string, std::string>;

// A track of a CD-DA cue sheet block: where its INDEX 01 lies in the file.
struct FlacCueTrack {
    unsigned number = 0;
    std::uint64_t offset = 0;  // stereo samples from the file's start
    std::string isrc;          // 12 characters, or empty
};

struct FlacCueSheet {
    std::string catalog;  // 13 digits, or empty
    std::vector<FlacCueTrack> tracks;
    std::uint64_t leadOut = 0;  // the stream's length in stereo samples
};

struct FlacSettings {
    unsigned compression = 5;   // libFLAC's levels, 0 (fastest) to 8 (smallest)
    std::uint64_t samples = 0;  // stereo samples coming, for the header until the end rewrites it
    std::vector<FlacTag> tags;
    std::optional<FlacCueSheet> cueSheet;
};

class FlacFile {
public:
    FlacFile(std::string path, FlacSettings settings);
    ~FlacFile();
    FlacFile(const FlacFile&) = delete;
    FlacFile& operator=(const FlacFile&) = delete;

    // Creates the file, writes its metadata and starts the encoder thread;
    // why not, when it cannot.
    std::optional<std::string> Open();
    // Stereo samples, left then right, in host order.
    void Write(std::span<const std::int16_t> interleaved);
    // Encodes what is queued, completes the file and joins the thread; why
    // the file failed, if it did.
    std::optional<std::string> Close();
    // Why the file failed, once it has; any task may ask.
    std::optional<std::string> Failure() const;

private:
    class Encoder;
    void Run();
    void Fail(std::string reason);
    std::vector<std::int32_t> SpareBuffer();

    const std::string path_;
    const FlacSettings settings_;
    std::unique_ptr<Encoder> encoder_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable queued_;   // samples or the end came
    std::condition_variable drained_;  // room came
    std::deque<std::vector<std::int32_t>> queue_;
    std::vector<std::vector<std::int32_t>> spare_;  // buffers the encoder is done with, for the next copies
    std::size_t queuedSamples_ = 0;
    bool ending_ = false;
    std::optional<std::string> failure_;
};

}  // namespace tunavox::tool
