/*
 * Connects a command to the system's audio setting and to the one device that
 * audio::SystemAhiDevice() returns. AddOutputOption fills the setting's text and UseOutput applies
 * it; the remaining functions turn the device's counters and failure texts into answers for the
 * player.
 */
#include "tools/tunavox/SoundOutput.h"
#include "tools/tunavox/PlayPlan.h"

#include "system/devices/audio/AhiDevice.h"
#include "system/devices/audio/AudioSinkFactory.h"

namespace tunavox::tool {

// CLI11 takes an empty string from a check as valid and any other text as the error to show, hence
// value_or("").
void AddOutputOption(CLI::App& parser, std::string& output) {
    parser
        .add_option("--output", output,
                    "sound output: auto, pulse, alsa[:DEVICE], wav:PATH[,fast] or null "
                    "(default: TUNAVOX_AUDIO, else auto)")
        ->type_name("OUTPUT")
        ->check([](const std::string& value) { return audio::AudioSinkFactory::CheckSetting(value).value_or(""); });
}

void UseOutput(const std::string& output) {
    if (!output.empty()) audio::AudioSinkFactory::SetOverride(output);
    audio::SystemAhiDevice();  // makes ahi.device known to the system for the player to open
}

std::string DescribeOutputFailure() {
    const std::string reason = audio::SystemAhiDevice().LastOpenFailure();
    return "the sound output '" + audio::AudioSinkFactory::Setting() + "' did not open" +
           (reason.empty() ? std::string() : ": " + reason) +
           "; choose another with --output (pulse, alsa:DEVICE, wav:FILE.wav or null)";
}

std::optional<std::string> WhyOutputDidNotOpen() {
    std::string reason = audio::SystemAhiDevice().LastOpenFailure();
    if (reason.empty()) return std::nullopt;
    return reason;
}

std::optional<std::string> OutputFailure() {
    std::string failure = audio::SystemAhiDevice().OutputFailure();
    if (failure.empty()) return std::nullopt;
    return failure;
}

// Whole CD frames only: the division drops a frame still incomplete.
std::uint64_t FramesSent() { return audio::SystemAhiDevice().FramesQueued() / kSamplesPerFrame; }

// Both counts are in the device's own unit, so no conversion is needed. With nothing sent, 0 >= 0
// gives true.
bool OutputPlayedAllSent() {
    const audio::AhiDevice& device = audio::SystemAhiDevice();
    return device.FramesHeard() >= device.FramesQueued();
}

std::string DescribeChosenOutput(const std::string& name) {
    return audio::AudioSinkFactory::Setting() == "auto" ? name + " (auto)" : name;
}

}  // namespace tunavox::tool
