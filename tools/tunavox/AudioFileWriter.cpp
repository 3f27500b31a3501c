/*
 * Puts WAV and FLAC output behind the same interface. MakeAudioFile picks the class but does not
 * create the file, so the caller must call Open before Write. The FLAC class passes its calls
 * straight on, while the WAV class keeps the first write failure itself, under a mutex, so that it
 * can be asked for from another task.
 */
#include "tools/tunavox/AudioFileWriter.h"

#include "system/devices/audio/AudioWav.h"

#include <algorithm>
#include <mutex>

namespace tunavox::tool {
namespace {

class WavFile final : public AudioFileWriter {
public:
    explicit WavFile(const std::string& path) : file_(path, audio::WavPacing::AsFastAsPossible) {}
    ~WavFile() override { file_.Close(); }
    std::optional<std::string> Open() override {
        if (file_.Open(audio::AudioFormat{})) return std::nullopt;
        return file_.Reason();
    }
    void Write(std::span<const std::int16_t> interleaved) override {
        std::lock_guard lock(mutex_);
        // After the first failure later samples are dropped, which keeps the original reason.
        if (!failure_ && !file_.Write(std::as_bytes(interleaved))) failure_ = file_.Reason();
    }
    std::optional<std::string> Close() override {
        file_.Close();
        // Failure() locks mutex_ itself, and std::mutex is not recursive, so the lock must not be
        // held here.
        return Failure();
    }
    std::optional<std::string> Failure() const override {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    audio::AudioWav file_;
    mutable std::mutex mutex_;
    std::optional<std::string> failure_;
};

class FlacWriter final : public AudioFileWriter {
public:
    FlacWriter(const std::string& path, FlacSettings settings) : file_(path, std::move(settings)) {}
    std::optional<std::string> Open() override { return file_.Open(); }
    void Write(std::span<const std::int16_t> interleaved) override { file_.Write(interleaved); }
    std::optional<std::string> Close() override { return file_.Close(); }
    std::optional<std::string> Failure() const override { return file_.Failure(); }

private:
    FlacFile file_;
};

}  // namespace

AudioFileFormat FormatOfName(const std::string& name) {
    std::string lower = name;
    // Takes unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.ends_with(".flac") ? AudioFileFormat::Flac : AudioFileFormat::Wav;
}

std::unique_ptr<AudioFileWriter> MakeAudioFile(const std::string& path, AudioFileFormat format, FlacSettings settings) {
    if (format == AudioFileFormat::Flac) return std::make_unique<FlacWriter>(path, std::move(settings));
    return std::make_unique<WavFile>(path);
}

}  // namespace tunavox::tool
