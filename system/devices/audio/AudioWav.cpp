#include "system/devices/audio/AudioWav.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace audio {
namespace {

constexpr long kHeaderSize = 44;

void PutLittle16(std::byte* at, std::uint16_t value) {
    at[0] = std::byte(value & 0xFF);
    at[1] = std::byte(value >> 8);
}

void PutLittle32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = std::byte((value >> (8 * i)) & 0xFF);
}

std::array<std::byte, kHeaderSize> MakeHeader(const AudioFormat& format, std::uint64_t dataFrames) {
    std::array<std::byte, kHeaderSize> header{};
    const std::uint32_t dataBytes = std::uint32_t(dataFrames * format.BytesPerFrame());
    std::memcpy(header.data(), "RIFF", 4);
    PutLittle32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    PutLittle32(&header[16], 16);  // size of the fmt chunk
    PutLittle16(&header[20], 1);   // PCM
    PutLittle16(&header[22], std::uint16_t(format.channels));
    PutLittle32(&header[24], format.frameRate);
    PutLittle32(&header[28], format.frameRate * format.BytesPerFrame());
    PutLittle16(&header[32], std::uint16_t(format.BytesPerFrame()));
    PutLittle16(&header[34], 16);  // bits per sample
    std::memcpy(&header[36], "data", 4);
    PutLittle32(&header[40], dataBytes);
    return header;
}

}  // namespace

AudioWav::AudioWav(std::string path, WavPacing pacing)
    : path_(std::move(path)), pacing_(pacing), clock_(&devices::SystemClock::Instance()) {}

AudioWav::AudioWav(std::string path, const devices::Clock& clock)
    : path_(std::move(path)), pacing_(WavPacing::RealTime), clock_(&clock) {}

AudioWav::~AudioWav() { Close(); }

bool AudioWav::Open(const AudioFormat& format) {
    format_ = format;
    pacer_.emplace(*clock_, format.frameRate);
    framesInFile_ = 0;
    file_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file_ < 0) {
        reason_ = "cannot create the WAV file " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (!WriteHeader(0)) {
        ::close(file_);
        file_ = -1;
        return false;
    }
    return true;
}

bool AudioWav::Write(std::span<const std::byte> frames) {
    if (lost_) return false;
    if (!AppendSamples(frames) || !WriteHeader(framesInFile_)) return false;
    pacer_->Append(frames.size() / format_.BytesPerFrame());
    return true;
}

std::uint64_t AudioWav::PlayedFrames() { return pacing_ == WavPacing::RealTime ? pacer_->Played() : pacer_->Written(); }

std::uint64_t AudioWav::Flush() {
    const std::uint64_t cut = pacing_ == WavPacing::RealTime ? pacer_->Cut() : pacer_->Written();
    if (cut < framesInFile_ && !lost_) {
        // Frames not yet heard leave the file again.
        framesInFile_ = cut;
        const long end = kHeaderSize + long(cut * format_.BytesPerFrame());
        if (::ftruncate(file_, end) != 0) {
            Fail("cut");
        } else {
            WriteHeader(framesInFile_);
        }
    }
    return cut;
}

void AudioWav::Close() {
    if (file_ < 0) return;
    if (::close(file_) != 0 && !lost_) Fail("finish");
    file_ = -1;
}

// The header is rewritten in place after every write, so the file is a
// complete WAV file at any moment and its size follows the audio.
bool AudioWav::WriteHeader(std::uint64_t dataFrames) {
    const auto header = MakeHeader(format_, dataFrames);
    return WriteAll(header, 0) || Fail("write the header of");
}

bool AudioWav::AppendSamples(std::span<const std::byte> frames) {
    std::span<const std::byte> bytes = frames;
    if constexpr (std::endian::native == std::endian::big) {
        swapBuffer_.resize(frames.size());
        for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
            swapBuffer_[i] = frames[i + 1];
            swapBuffer_[i + 1] = frames[i];
        }
        bytes = swapBuffer_;
    }
    const long end = kHeaderSize + long(framesInFile_ * format_.BytesPerFrame());
    if (!WriteAll(bytes, end)) return Fail("write to");
    framesInFile_ += frames.size() / format_.BytesPerFrame();
    return true;
}

bool AudioWav::WriteAll(std::span<const std::byte> bytes, long offset) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(file_, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(std::size_t(written));
        offset += written;
    }
    return true;
}

bool AudioWav::Fail(const char* what) {
    lost_ = true;
    reason_ = std::string("cannot ") + what + " the WAV file " + path_ + ": " + std::strerror(errno);
    return false;
}

}  // namespace audio
