// One file a track: a render's consumer that opens the track's file when
// the track begins, writes its samples, and completes it when it ends. A
// track cut short (a read error, a failed write, an interruption) keeps
// the audio it got, under its name marked incomplete.
//
// The splitter calls it (from the player's task, and from the main task
// around play commands, one at a time); the render's stream asks Failure
// after every chunk. A mutex guards what both read.
#pragma once

#include "tools/tunavox/AudioFileWriter.h"
#include "tools/tunavox/TrackConsumer.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tunavox::tool {

// A track's file, as planned: where it goes, and its FLAC metadata.
struct TrackFile {
    std::filesystem::path path;
    FlacSettings flac;
};

enum class TrackFileStatus { NotWritten, Whole, Incomplete };

struct TrackFileResult {
    std::filesystem::path path;  // as written, marked when incomplete
    TrackFileStatus status = TrackFileStatus::NotWritten;
};

// "05 Song.flac" -> "05 Song (incomplete).flac".
std::filesystem::path IncompleteName(const std::filesystem::path& path);

class TrackFiles final : public TrackConsumer {
public:
    // One file for each track of the render, in render order.
    TrackFiles(std::vector<TrackFile> files, AudioFileFormat format);
    ~TrackFiles() override;

    void BeginTrack(const RenderTrack& track) override;
    void Samples(std::span<const std::int16_t> interleaved) override;
    void EndTrack(bool complete) override;

    // Why a file could not be made or written, the first time it happened.
    std::optional<std::string> Failure() const;
    std::vector<TrackFileResult> Results() const;

private:
    void Complete(bool complete);

    const std::vector<TrackFile> files_;
    const AudioFileFormat format_;
    mutable std::mutex mutex_;
    std::unique_ptr<AudioFileWriter> open_;
    std::size_t openIndex_ = 0;
    std::vector<TrackFileResult> results_;
    std::optional<std::string> failure_;
};

}  // namespace tunavox::tool

namespace tunavox::tool {

// One file for every track of the render, back to back: a whole disc in
// one FLAC file. Its tracks' ends do not matter to it.
class RangeFile final : public TrackConsumer {
public:
    explicit RangeFile(std::unique_ptr<AudioFileWriter> file) : file_(std::move(file)) {}
    std::optional<std::string> Open() { return file_->Open(); }
    std::optional<std::string> Close() { return file_->Close(); }
    std::optional<std::string> Failure() const { return file_->Failure(); }

    void BeginTrack(const RenderTrack&) override {}
    void Samples(std::span<const std::int16_t> interleaved) override { file_->Write(interleaved); }
    void EndTrack(bool) override {}

private:
    std::unique_ptr<AudioFileWriter> file_;
};

}  // namespace tunavox::tool
