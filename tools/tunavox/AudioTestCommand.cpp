// tunavox audio-test: plays a short tone through ahi.device unit 0, with the
// output the system's audio setting names (or --output), so a user can check
// their sound setup before playing a disc.
#include "system/devices/Ahi.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/exec/Io.h"
#include "system/exec/Ports.h"
#include "tools/tunavox/CommandRegistry.h"
#include "tools/tunavox/ExitStatus.h"
#include "tools/tunavox/SoundOutput.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace tunavox::tool {
namespace {

constexpr unsigned kFrameRate = 44100;
constexpr unsigned kChunkFrames = 8820;  // 0.2 s, as a player writes
constexpr double kToneHertz = 440.0;

struct AudioTestOptions {
    std::string output;
    double seconds = 2.0;
};

// A sine tone at half scale, faded in and out over 10 ms so it starts and
// ends without a click; the same sample on both channels. The sine comes
// from a rotating phasor rather than the C library's sin: the PowerPC C
// library's maths functions use an instruction that the emulator running the
// cross build lacks.
std::vector<std::int16_t> MakeTone(double seconds) {
    const std::size_t frames = std::size_t(seconds * kFrameRate);
    const std::size_t fade = kFrameRate / 100;
    const double step = 2 * std::numbers::pi * kToneHertz / kFrameRate;
    // cos and sin of the small step, from their series.
    const double cosine = 1 - step * step / 2 + step * step * step * step / 24;
    const double sine = step - step * step * step / 6 + step * step * step * step * step / 120;
    double real = 1;
    double imaginary = 0;
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double edge = std::min({1.0, double(i) / fade, double(frames - i) / fade});
        const double value = 16384.0 * edge * imaginary;
        samples[2 * i] = samples[2 * i + 1] = std::int16_t(value < 0 ? value - 0.5 : value + 0.5);
        const double rotated = real * cosine - imaginary * sine;
        imaginary = real * sine + imaginary * cosine;
        real = rotated;
    }
    return samples;
}

void FillWrite(AHIRequest& request, std::int16_t* frames, std::size_t count, AHIRequest* link) {
    request.ahir_Std.io_Command = CMD_WRITE;
    request.ahir_Std.io_Data = frames;
    request.ahir_Std.io_Length = ULONG(count * 4);
    request.ahir_Std.io_Offset = 0;
    request.ahir_Type = AHIST_S16S;
    request.ahir_Frequency = kFrameRate;
    request.ahir_Volume = 0x10000;
    request.ahir_Position = 0x8000;
    request.ahir_Link = link;
}

// Streams the tone as a player does: the next chunk queued behind the one
// playing, then a wait for the older one.
void StreamTone(std::array<AHIRequest*, 2> requests, std::vector<std::int16_t>& tone) {
    const std::size_t frames = tone.size() / 2;
    AHIRequest* pending = nullptr;
    for (std::size_t start = 0, turn = 0; start < frames; start += kChunkFrames, turn ^= 1) {
        AHIRequest* current = requests[turn];
        FillWrite(*current, &tone[start * 2], std::min<std::size_t>(kChunkFrames, frames - start), pending);
        exec::SendIO(reinterpret_cast<IORequest*>(current));
        if (pending) exec::WaitIO(reinterpret_cast<IORequest*>(pending));
        pending = current;
    }
    if (pending) exec::WaitIO(reinterpret_cast<IORequest*>(pending));
}

// Plays the tone on an opened request and its copy; the exit status.
int PlayTone(const AudioTestOptions& options, std::array<AHIRequest*, 2> requests) {
    const std::string name = audio::SystemAhiDevice().OutputName(reinterpret_cast<IORequest*>(requests[0]));
    std::printf("Playing a %.0f Hz tone for %.1f s through %s...\n", kToneHertz, options.seconds,
                DescribeChosenOutput(name).c_str());
    std::fflush(stdout);
    auto tone = MakeTone(options.seconds);
    StreamTone(requests, tone);
    if (const auto failure = OutputFailure()) {
        std::fprintf(stderr, "tunavox audio-test: %s; choose another output with --output\n", failure->c_str());
        return kExitSoundOutput;
    }
    std::printf("Done. If you heard nothing, check the volume, or choose another output with --output.\n");
    return kExitOk;
}

int RunAudioTest(const AudioTestOptions& options) {
    UseOutput(options.output);
    MsgPort* port = exec::CreateMsgPort();
    auto* first = reinterpret_cast<AHIRequest*>(exec::CreateIORequest(port, sizeof(AHIRequest)));
    auto* second = reinterpret_cast<AHIRequest*>(exec::CreateIORequest(port, sizeof(AHIRequest)));
    int status = kExitFailure;
    if (!port || !first || !second) {
        std::fprintf(stderr, "tunavox audio-test: out of memory\n");
    } else if (exec::OpenDevice(audio::AhiDevice::kName, 0, reinterpret_cast<IORequest*>(first), 0) != 0) {
        std::fprintf(stderr, "tunavox audio-test: %s\n", DescribeOutputFailure().c_str());
        status = kExitSoundOutput;
    } else {
        *second = *first;
        status = PlayTone(options, {first, second});
        exec::CloseDevice(reinterpret_cast<IORequest*>(first));
    }
    exec::DeleteIORequest(reinterpret_cast<IORequest*>(second));
    exec::DeleteIORequest(reinterpret_cast<IORequest*>(first));
    exec::DeleteMsgPort(port);
    return status;
}

CommandRun DefineAudioTest(CLI::App& parser) {
    auto options = std::make_shared<AudioTestOptions>();
    AddOutputOption(parser, options->output);
    parser.add_option("--seconds", options->seconds, "how long the tone lasts")->check(CLI::Range(0.1, 60.0));
    return [options] { return RunAudioTest(*options); };
}

const CommandRegistration audioTestCommand({
    .name = "audio-test",
    .summary = "play a short tone to check the sound output",
    .example = "tunavox audio-test --output wav:tone.wav   write the tone into tone.wav instead of playing it",
    .define = DefineAudioTest,
});

}  // namespace
}  // namespace tunavox::tool
