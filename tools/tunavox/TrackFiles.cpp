/*
 * Writes each track to its own file, with at most one file open at a time. BeginTrack opens it and
 * notes its index, Samples feeds it, and EndTrack, or the destructor for a track still open, goes
 * through Complete, which closes it and settles its result. The first failure is kept for good and
 * stops later tracks from being opened.
 */
#include "tools/tunavox/TrackFiles.h"

#include <system_error>

namespace tunavox::tool {

std::filesystem::path IncompleteName(const std::filesystem::path& path) {
    std::filesystem::path marked = path;
    marked.replace_filename(path.stem().string() + " (incomplete)" + path.extension().string());
    return marked;
}

TrackFiles::TrackFiles(std::vector<TrackFile> files, AudioFileFormat format)
    : files_(std::move(files)), format_(format), results_(files_.size()) {
    for (std::size_t i = 0; i < files_.size(); ++i) results_[i].path = files_[i].path;
}

TrackFiles::~TrackFiles() {
    std::lock_guard lock(mutex_);
    if (open_) Complete(false);
}

void TrackFiles::BeginTrack(const RenderTrack& track) {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    // renderIndex counts from 1: track 1 has files_[0] and results_[0].
    openIndex_ = track.renderIndex - 1;
    const TrackFile& file = files_[openIndex_];
    std::error_code ignored;
    std::filesystem::create_directories(file.path.parent_path(), ignored);
    open_ = MakeAudioFile(file.path.string(), format_, file.flac);
    if (auto reason = open_->Open()) {
        failure_ = std::move(reason);
        // With open_ empty, Samples and EndTrack pass this track by, and its result stays
        // NotWritten.
        open_.reset();
    }
}

void TrackFiles::Samples(std::span<const std::int16_t> interleaved) {
    // Writes go on outside the lock: the file guards itself, and a FLAC
    // file may wait for its encoder while its queue is full.
    AudioFileWriter* file = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The pointer is used after the lock is gone, so no EndTrack or destructor may run during
        // the write.
        file = open_.get();
    }
    if (file) file->Write(interleaved);
}

void TrackFiles::EndTrack(bool complete) {
    std::lock_guard lock(mutex_);
    if (open_) Complete(complete);
}

// Closes the open file; a file that failed or did not get all its audio
// takes the incomplete mark.
void TrackFiles::Complete(bool complete) {
    const std::optional<std::string> failure = open_->Close();
    open_.reset();
    TrackFileResult& result = results_[openIndex_];
    if (failure && !failure_) failure_ = failure;
    if (complete && !failure) {
        result.status = TrackFileStatus::Whole;
        return;
    }
    const std::filesystem::path marked = IncompleteName(result.path);
    std::error_code error;
    // The file is closed by now. If the rename fails, the result keeps the old path but is still
    // Incomplete.
    std::filesystem::rename(result.path, marked, error);
    if (!error) result.path = marked;
    result.status = TrackFileStatus::Incomplete;
}

std::optional<std::string> TrackFiles::Failure() const {
    std::lock_guard lock(mutex_);
    if (failure_) return failure_;
    return open_ ? open_->Failure() : std::nullopt;
}

std::vector<TrackFileResult> TrackFiles::Results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

}  // namespace tunavox::tool
