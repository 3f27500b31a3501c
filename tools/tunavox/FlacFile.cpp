#include "tools/tunavox/FlacFile.h"

#include "system/exec/FaultInjection.h"

#include <FLAC++/encoder.h>
#include <FLAC++/metadata.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tunavox::tool {
namespace {

// About 24 seconds of audio (32-bit samples, 8 MiB): the encoder catches up
// long before a player that reads at 50x fills it.
constexpr std::size_t kQueueSamples = 2 * 44100 * 24;
constexpr unsigned kCdLeadInSamples = 88200;  // two seconds, the least a CD-DA cue sheet allows

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

FLAC::Metadata::VorbisComment CommentsOf(const std::vector<FlacTag>& tags) {
    FLAC::Metadata::VorbisComment comments;
    for (const auto& [name, value] : tags) {
        comments.append_comment(FLAC::Metadata::VorbisComment::Entry(name.c_str(), value.c_str()));
    }
    return comments;
}

FLAC::Metadata::CueSheet CueSheetOf(const FlacCueSheet& sheet) {
    FLAC::Metadata::CueSheet block;
    char catalog[128] = {};
    std::memcpy(catalog, sheet.catalog.data(), std::min<std::size_t>(sheet.catalog.size(), 128));
    block.set_media_catalog_number(catalog);
    block.set_lead_in(kCdLeadInSamples);
    block.set_is_cd(true);
    unsigned place = 0;
    for (const FlacCueTrack& track : sheet.tracks) {
        FLAC::Metadata::CueSheet::Track entry;
        entry.set_number(FLAC__byte(track.number));
        entry.set_offset(track.offset);
        char isrc[13] = {};
        std::memcpy(isrc, track.isrc.data(), std::min<std::size_t>(track.isrc.size(), 12));
        entry.set_isrc(isrc);
        block.insert_track(place, entry);
        block.insert_index(place, 0, FLAC__StreamMetadata_CueSheet_Index{0, 1});
        ++place;
    }
    FLAC::Metadata::CueSheet::Track leadOut;
    leadOut.set_number(170);
    leadOut.set_offset(sheet.leadOut);
    block.insert_track(place, leadOut);
    return block;
}

}  // namespace

// libFLAC's stream encoder writing to a file descriptor it seeks in, so that
// the end of the stream rewrites the header with the length and checksum.
class FlacFile::Encoder final : public FLAC::Encoder::Stream {
public:
    explicit Encoder(int descriptor) : descriptor_(descriptor) {}
    ~Encoder() override {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int error = 0;  // errno of the write or seek that failed

protected:
    FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], std::size_t bytes, std::uint32_t samples,
                                                  std::uint32_t) override {
        // A test's planted full disk strikes the audio, not the header.
        if (samples != 0 && exec::faults::ShouldFailWavWrite()) {
            error = ENOSPC;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        while (bytes > 0) {
            const ssize_t written = ::write(descriptor_, buffer, bytes);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error = written < 0 ? errno : ENOSPC;
                return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
            }
            buffer += written;
            bytes -= std::size_t(written);
        }
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override {
        if (::lseek(descriptor_, off_t(offset), SEEK_SET) >= 0) return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        error = errno;
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64* offset) override {
        const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
        if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
        *offset = FLAC__uint64(at);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

private:
    int descriptor_;
};

FlacFile::FlacFile(std::string path, FlacSettings settings) : path_(std::move(path)), settings_(std::move(settings)) {}

FlacFile::~FlacFile() { Close(); }

std::optional<std::string> FlacFile::Open() {
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return SystemError("cannot create the FLAC file " + path_, errno);
    encoder_ = std::make_unique<Encoder>(descriptor);
    encoder_->set_channels(2);
    encoder_->set_bits_per_sample(16);
    encoder_->set_sample_rate(44100);
    encoder_->set_compression_level(settings_.compression);
    encoder_->set_total_samples_estimate(settings_.samples);
    FLAC::Metadata::VorbisComment comments = CommentsOf(settings_.tags);
    std::optional<FLAC::Metadata::CueSheet> cueSheet;
    std::vector<FLAC::Metadata::Prototype*> blocks{&comments};
    if (settings_.cueSheet) blocks.push_back(&cueSheet.emplace(CueSheetOf(*settings_.cueSheet)));
    encoder_->set_metadata(blocks.data(), std::uint32_t(blocks.size()));
    // The encoder copies nothing of the blocks: it writes them in init.
    if (const auto status = encoder_->init(); status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        const std::string reason =
            encoder_->error != 0
                ? SystemError("cannot write to the FLAC file " + path_, encoder_->error)
                : "libFLAC cannot encode " + path_ + ": " + FLAC__StreamEncoderInitStatusString[status];
        encoder_.reset();
        return reason;
    }
    thread_ = std::thread([this] { Run(); });
    return std::nullopt;
}

void FlacFile::Write(std::span<const std::int16_t> interleaved) {
    std::vector<std::int32_t> samples = SpareBuffer();
    samples.assign(interleaved.begin(), interleaved.end());
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return queuedSamples_ < kQueueSamples || failure_; });
    if (failure_ || ending_) return;
    queuedSamples_ += samples.size();
    queue_.push_back(std::move(samples));
    queued_.notify_one();
}

std::optional<std::string> FlacFile::Close() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        queued_.notify_one();
        thread_.join();
    }
    encoder_.reset();
    return Failure();
}

std::optional<std::string> FlacFile::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void FlacFile::Fail(std::string reason) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(reason);
    queue_.clear();
    queuedSamples_ = 0;
    drained_.notify_all();
}

// A buffer the encoder is done with, so that the copy of each chunk reuses
// memory already mapped instead of allocating (and faulting in) its own.
std::vector<std::int32_t> FlacFile::SpareBuffer() {
    const std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::vector<std::int32_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

// The encoder thread: takes the queued samples in order until the end.
void FlacFile::Run() {
    for (;;) {
        std::vector<std::int32_t> samples;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return !queue_.empty() || ending_; });
            if (queue_.empty()) break;
            samples = std::move(queue_.front());
            queue_.pop_front();
            queuedSamples_ -= samples.size();
            // A full queue lets the player's task go on once half of it is
            // free, not at every chunk: otherwise the two tasks trade the
            // core at every chunk for the rest of the render.
            if (queuedSamples_ < kQueueSamples / 2) drained_.notify_one();
        }
        if (Failure()) continue;
        if (!encoder_->process_interleaved(samples.data(), std::uint32_t(samples.size() / 2))) {
            Fail(SystemError("cannot write to the FLAC file " + path_, encoder_->error ? encoder_->error : EIO));
        }
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(samples));
    }
    if (!encoder_->finish() && !Failure()) {
        Fail(SystemError("cannot complete the FLAC file " + path_, encoder_->error ? encoder_->error : EIO));
    }
}

}  // namespace tunavox::tool
