/*
 * Turns an output setting into an open sink, or into a message saying why there is none. Parse
 * reads the text into an OutputChoice, Open makes the matching sink, and TryOpen starts it and
 * hands it on only if it opened. Open takes the setting as an argument, so a caller wanting the
 * one in force asks Setting first. The override and the chunk consumer are process-wide and share
 * one mutex.
 */
#include "system/devices/audio/AudioSinkFactory.h"

#include "system/devices/audio/AudioBackends.h"
#include "system/devices/audio/AudioChunkSink.h"
#include "system/devices/audio/AudioNull.h"
#include "system/devices/audio/AudioWav.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace audio {
namespace {

constexpr std::string_view kHint =
    "; set TUNAVOX_AUDIO=wav:out.wav to write a file, or TUNAVOX_AUDIO=null to play silently";

// Guards the override and the consumer; held only while either is copied or replaced.
std::mutex settingMutex;
std::string overrideSetting;
ChunkConsumer chunkConsumer;

// Returns a copy, so the lock is already released when the sink is built and opened with it.
ChunkConsumer InstalledChunkConsumer() {
    std::lock_guard lock(settingMutex);
    return chunkConsumer;
}

enum class OutputKind { Automatic, Pulse, Alsa, Wav, Null, Program };

struct OutputChoice {
    OutputKind kind;
    std::string argument;  // the ALSA device or the WAV path
    WavPacing pacing = WavPacing::RealTime;
};

// Matching is exact and case-sensitive. A bare "alsa:" or "wav:" yields nothing, since a name must
// follow the colon.
std::optional<OutputChoice> Parse(const std::string& setting) {
    const std::string_view text = setting;
    if (text == "auto" || text.empty()) return OutputChoice{OutputKind::Automatic, {}};
    if (text == "pulse") return OutputChoice{OutputKind::Pulse, {}};
    if (text == "null") return OutputChoice{OutputKind::Null, {}};
    if (text == "program") return OutputChoice{OutputKind::Program, {}};
    if (text == "alsa") return OutputChoice{OutputKind::Alsa, "default"};
    if (text.starts_with("alsa:") && text.size() > 5)
        return OutputChoice{OutputKind::Alsa, std::string(text.substr(5))};
    if (text.starts_with("wav:") && text.size() > 4) {
        std::string_view path = text.substr(4);
        WavPacing pacing = WavPacing::RealTime;
        // Only one suffix is cut: "wav:a,fast,fast" names the file "a,fast" at full speed, while
        // "wav:,fast" leaves no path and is refused.
        if (path.ends_with(",fast")) {
            path.remove_suffix(5);
            pacing = WavPacing::AsFastAsPossible;
        }
        if (!path.empty()) return OutputChoice{OutputKind::Wav, std::string(path), pacing};
    }
    return std::nullopt;
}

AudioSinkFactory::Opened TryOpen(std::unique_ptr<AudioSink> sink, const AudioFormat& format) {
    if (sink->Open(format)) return {std::move(sink), {}};
    // The reason is fetched before the failed sink is destroyed on return.
    return {nullptr, sink->Reason()};
}

AudioSinkFactory::Opened OpenAutomatic(const AudioFormat& format) {
    auto pulse = TryOpen(MakePulseSink(), format);
    if (pulse.sink) return pulse;
    auto alsa = TryOpen(MakeAlsaSink("default"), format);
    if (alsa.sink) return alsa;
    return {nullptr, pulse.reason + ", and " + alsa.reason + std::string(kHint)};
}

}  // namespace

std::string AudioSinkFactory::Setting() {
    {
        std::lock_guard lock(settingMutex);
        if (!overrideSetting.empty()) return overrideSetting;
    }
    const char* environment = std::getenv("TUNAVOX_AUDIO");
    // A variable set to nothing counts as unset.
    return environment && *environment ? environment : "auto";
}

void AudioSinkFactory::SetOverride(std::string setting) {
    std::lock_guard lock(settingMutex);
    overrideSetting = std::move(setting);
}

void AudioSinkFactory::SetChunkConsumer(ChunkConsumer consumer) {
    std::lock_guard lock(settingMutex);
    chunkConsumer = std::move(consumer);
}

std::optional<std::string> AudioSinkFactory::CheckSetting(const std::string& setting) {
    if (Parse(setting)) return std::nullopt;
    return "'" + setting + "' is not an audio output; use auto, pulse, alsa[:DEVICE], wav:PATH[,fast] or null";
}

AudioSinkFactory::Opened AudioSinkFactory::Open(const std::string& setting, const AudioFormat& format) {
    const auto choice = Parse(setting);
    // CheckSetting runs the same Parse, so it has a message here and the dereference holds.
    if (!choice) return {nullptr, *CheckSetting(setting)};
    Opened opened;
    switch (choice->kind) {
    // Returns at once because OpenAutomatic adds the hint itself; breaking out would append it
    // twice.
    case OutputKind::Automatic: return OpenAutomatic(format);
    case OutputKind::Pulse: opened = TryOpen(MakePulseSink(), format); break;
    case OutputKind::Alsa: opened = TryOpen(MakeAlsaSink(choice->argument), format); break;
    case OutputKind::Wav: opened = TryOpen(std::make_unique<AudioWav>(choice->argument, choice->pacing), format); break;
    case OutputKind::Null: opened = TryOpen(std::make_unique<AudioNull>(), format); break;
    case OutputKind::Program: return TryOpen(std::make_unique<AudioChunkSink>(InstalledChunkConsumer()), format);
    }
    if (!opened.sink && choice->kind != OutputKind::Wav) opened.reason += kHint;
    return opened;
}

}  // namespace audio
