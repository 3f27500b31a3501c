#include "system/devices/audio/AudioWav.h"

#include "system/devices/audio/WavHeader.h"
#include "system/exec/FaultInjection.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {
namespace {

// How much audio a file written as fast as possible may hold beyond what
// its header counts: five seconds at 44100 Hz.
constexpr std::uint64_t kHeaderInterval = 5 * 44100;

bool IsRegularFile(int file) {
    struct stat status {};
    return ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

AudioWav::AudioWav(std::string path, WavPacing pacing, std::optional<std::uint64_t> streamFrames)
    : path_(std::move(path)), pacing_(pacing), streamFrames_(streamFrames), clock_(&devices::SystemClock::Instance()) {}

AudioWav::AudioWav(std::string path, const devices::Clock& clock)
    : path_(std::move(path)), pacing_(WavPacing::RealTime), clock_(&clock) {}

AudioWav::~AudioWav() { Close(); }

std::string AudioWav::Name() const {
    return path_ == kStandardOutput ? "the WAV stream on standard output" : "the WAV file " + path_;
}

bool AudioWav::Open(const AudioFormat& format) {
    format_ = format;
    pacer_.emplace(*clock_, format.frameRate);
    framesInFile_ = 0;
    failed_ = false;
    reason_.clear();
    file_ = OpenTarget();
    if (file_ < 0) {
        reason_ = "cannot create " + Name() + ": " + std::strerror(errno);
        return false;
    }
    // Standard output is always a stream: it may be a file opened to append to.
    seekable_ = path_ != kStandardOutput && IsRegularFile(file_);
    if (!WriteHeader(seekable_ ? std::optional<std::uint64_t>(0) : streamFrames_)) {
        Fail("write the header of", errno);
        ::close(file_);
        file_ = -1;
        return false;
    }
    return true;
}

int AudioWav::OpenTarget() const {
    if (path_ == kStandardOutput) return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool AudioWav::Write(std::span<const std::byte> frames) {
    if (failed_) return false;
    const auto bytes = LittleEndian(frames);
    const std::size_t stored = Store(bytes);
    const int error = errno;
    const std::uint64_t wholeFrames = stored / format_.BytesPerFrame();
    const bool complete = stored == bytes.size();
    // Part of a frame is no sound: it leaves the file again.
    if (!complete && seekable_) CutAfter(framesInFile_ + wholeFrames);
    const bool counted = Count(wholeFrames, !complete);
    if (!complete) return Fail("write to", error);
    return counted;
}

std::uint64_t AudioWav::PlayedFrames() { return pacing_ == WavPacing::RealTime ? pacer_->Played() : pacer_->Written(); }

std::uint64_t AudioWav::Flush() {
    // A stream cannot take back what it sent, and a file written as fast as
    // possible has played all it holds.
    if (pacing_ == WavPacing::AsFastAsPossible || !seekable_) return pacer_->Written();
    const std::uint64_t cut = pacer_->Cut();
    if (cut < framesInFile_ && !failed_) {
        // Frames not yet heard leave the file again.
        framesInFile_ = cut;
        if (!CutAfter(cut)) {
            Fail("cut", errno);
        } else if (!WriteHeader(cut)) {
            Fail("write the header of", errno);
        }
    }
    return cut;
}

void AudioWav::Close() {
    if (file_ < 0) return;
    if (seekable_ && !failed_ && framesInHeader_ != framesInFile_ && !WriteHeader(framesInFile_)) {
        Fail("write the header of", errno);
    }
    if (::close(file_) != 0 && !failed_) Fail("finish", errno);
    file_ = -1;
}

std::span<const std::byte> AudioWav::LittleEndian(std::span<const std::byte> frames) {
    if constexpr (std::endian::native == std::endian::little) {
        return frames;
    } else {
        swapBuffer_.resize(frames.size());
        for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
            swapBuffer_[i] = frames[i + 1];
            swapBuffer_[i + 1] = frames[i];
        }
        return swapBuffer_;
    }
}

std::size_t AudioWav::Store(std::span<const std::byte> bytes) {
    if (exec::faults::ShouldFailWavWrite()) return StoreCutShortAsOnAFullDisk(bytes);
    return WriteAll(bytes, DataEnd(framesInFile_));
}

// The fault a test asks for: half the bytes and one more (never whole
// frames) reach the file, then the disk is full.
std::size_t AudioWav::StoreCutShortAsOnAFullDisk(std::span<const std::byte> bytes) {
    const std::size_t stored =
        WriteAll(bytes.first(std::min(bytes.size(), bytes.size() / 2 + 1)), DataEnd(framesInFile_));
    errno = ENOSPC;
    return stored;
}

// Writes at the offset of a regular file, or in turn on a stream; leaves
// errno set when not every byte was written.
std::size_t AudioWav::WriteAll(std::span<const std::byte> bytes, long offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = seekable_
                                    ? ::pwrite(file_, bytes.data() + done, bytes.size() - done, offset + long(done))
                                    : ::write(file_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) break;
        if (written == 0) {
            errno = EIO;
            break;
        }
        done += std::size_t(written);
    }
    return done;
}

// last: no write follows (this one failed), so the header must count it.
bool AudioWav::Count(std::uint64_t frames, bool last) {
    const std::uint64_t total = framesInFile_ + frames;
    const bool due = pacing_ == WavPacing::RealTime || last || total - framesInHeader_ >= kHeaderInterval;
    if (seekable_ && frames != 0 && due && !WriteHeader(total)) {
        const int error = errno;
        CutAfter(framesInFile_);  // the header still counts the frames before these
        return Fail("write the header of", error);
    }
    framesInFile_ += frames;
    pacer_->Append(frames);
    return true;
}

bool AudioWav::WriteHeader(std::optional<std::uint64_t> dataFrames) {
    const auto header = MakeWavHeader(format_, dataFrames);
    if (WriteAll(header, 0) != header.size()) return false;
    framesInHeader_ = dataFrames.value_or(0);
    return true;
}

bool AudioWav::CutAfter(std::uint64_t frames) { return ::ftruncate(file_, DataEnd(frames)) == 0; }

long AudioWav::DataEnd(std::uint64_t frames) const { return long(kWavHeaderBytes + frames * format_.BytesPerFrame()); }

bool AudioWav::Fail(const char* what, int error) {
    failed_ = true;
    reason_ = std::string("cannot ") + what + " " + Name() + ": " + std::strerror(error);
    return false;
}

}  // namespace audio
