// The tool's sound output as a person or a script meets it: a WAV file whose
// disk fills up, a file that cannot be made, a WAV stream on standard
// output, and audio-test naming the output it plays through.
#include "ToolChecks.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tunavox::tool {
namespace {

const std::string kMkdisc = kMkdiscPath;
constexpr std::size_t kWavHeaderBytes = 44;
constexpr std::size_t kFrameBytes = 2352;  // one CD frame of 16-bit stereo

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::uint32_t Little32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// A WAV file of 16-bit stereo at 44100 Hz whose header counts exactly the
// whole frames that follow it.
::testing::AssertionResult IsWholeWav(const std::string& bytes) {
    if (bytes.size() < kWavHeaderBytes) return ::testing::AssertionFailure() << bytes.size() << " bytes, no header";
    const std::string fmt("\x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 20);
    if (bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 || bytes.compare(16, 20, fmt) != 0 ||
        bytes.compare(36, 4, "data") != 0) {
        return ::testing::AssertionFailure() << "not the header of 16-bit stereo at 44100 Hz";
    }
    const std::size_t data = bytes.size() - kWavHeaderBytes;
    if (Little32(bytes, 4) != data + 36 || Little32(bytes, 40) != data || data % 4 != 0) {
        return ::testing::AssertionFailure()
               << "the header says " << Little32(bytes, 40) << " bytes of data in " << Little32(bytes, 4) + 8
               << ", the file holds " << data << " in " << bytes.size();
    }
    return ::testing::AssertionSuccess();
}

std::string WavData(const std::string& bytes) { return bytes.substr(std::min(bytes.size(), kWavHeaderBytes)); }

// A disc image of the tagged signal in the folder; its data file beside it.
std::string MakeDisc(const ScratchFolder& folder, const std::vector<std::string>& tracks) {
    const std::string disc = (folder.Path() / "disc.cue").string();
    std::vector<std::string> command{kMkdisc, disc};
    command.insert(command.end(), tracks.begin(), tracks.end());
    EXPECT_EQ(RunProgram(command).status, 0);
    return disc;
}

// A node of /dev/full's device in the test's folder, so that a tool that
// removed what it writes to would not take the machine's; /dev/full itself
// where nodes cannot be made.
std::string FullDevice(const ScratchFolder& folder) {
    struct stat full {};
    const std::string own = (folder.Path() / "full").string();
    if (::stat("/dev/full", &full) == 0 && ::mknod(own.c_str(), S_IFCHR | 0600, full.st_rdev) == 0) return own;
    return "/dev/full";
}

bool IsCharacterDevice(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// The disk fills up on the third write: the run ends there with the file's
// own error and the sound-output status, ahi.device says it once and does
// not try the file again, and the file is a valid WAV file of the audio
// before the failure.
TEST(ToolOutput, AFileWhoseDiskFillsUpEndsTheRunWithItsErrorAndStaysValid) {
    ScratchFolder folder;
    const std::string disc = MakeDisc(folder, {"tagged,6s"});
    const std::string bin = ReadWhole(folder.Path() / "disc.bin");
    const std::string wav = (folder.Path() / "out.wav").string();
    struct Case {
        std::vector<std::string> arguments;
        bool playsTheDisc;  // else a tone
    };
    const Case cases[] = {
        {{"render", "--image", disc, "--output", wav}, true},
        {{"play", "--image", disc, "--output", "wav:" + wav}, true},
        {{"audio-test", "--seconds", "2", "--output", "wav:" + wav + ",fast"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> command{"env", "TUNAVOX_FAIL_WAV_WRITE=3", kToolPath};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ToolResult result = RunProgram(command);
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_TRUE(Contains(result.err, "tunavox " + c.arguments.front() + ": cannot write to the WAV file " + wav +
                                             ": No space left on device; "));
        EXPECT_EQ(Count(result.err, "ahi.device:"), 1u) << result.err;
        EXPECT_FALSE(Contains(result.err, "could not read"));
        const std::string written = ReadWhole(wav);
        EXPECT_TRUE(IsWholeWav(written));
        const std::string data = WavData(written);
        EXPECT_GT(data.size(), 0u);
        EXPECT_LT(data.size(), bin.size());
        if (c.playsTheDisc) {
            EXPECT_TRUE(data == bin.substr(0, data.size())) << "not the disc's first frames";
        }
    }
}

// What cannot be made says what and why, and what to do: a folder to write
// in, not the names of sound outputs, which render does not take.
TEST(ToolOutput, RenderIntoAFileThatCannotBeMadeSaysWhichAndWhy) {
    ScratchFolder folder;
    const std::string disc = MakeDisc(folder, {"tagged,2s"});
    const std::string full = FullDevice(folder);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {full, "No space left on device"},
        {(folder.Path() / "no-such-folder" / "x.wav").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        const ToolResult result = RunTool({"render", "--image", disc, "--output", c.path});
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_TRUE(Contains(result.err, "the WAV file " + c.path + ": " + c.reason));
        EXPECT_TRUE(Contains(result.err, "give --output a file in a folder that exists"));
        EXPECT_FALSE(Contains(result.err, "alsa:DEVICE")) << result.err;
        EXPECT_FALSE(Contains(result.err, "could not read"));
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(IsCharacterDevice(full)) << full << " is no longer the device";
}

// `--output -` sends the WAV file down a pipe: the header first, stating the
// length of the range, then exactly the frames of the range.
TEST(ToolOutput, RenderToStandardOutputWritesAWholeWavDownAPipe) {
    ScratchFolder folder;
    const std::string disc = MakeDisc(folder, {"tagged,2s", "tagged,1s"});
    const std::string bin = ReadWhole(folder.Path() / "disc.bin");
    const std::string pipeline =
        "set -o pipefail; '" + std::string(kToolPath) + "' render --image '" + disc + "' 2 --output - | cat";
    const ToolResult result = RunProgram({"bash", "-c", pipeline});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.size(), kWavHeaderBytes + 75 * kFrameBytes);
    EXPECT_TRUE(IsWholeWav(result.out));
    EXPECT_TRUE(WavData(result.out) == bin.substr(150 * kFrameBytes, 75 * kFrameBytes)) << "not track 2";
    EXPECT_TRUE(Contains(result.err, "Wrote the WAV stream on standard output: 0:01 of audio, track 2 of image"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "-"));
}

// The samples sox's stat effect says it read, or none.
std::optional<std::uint64_t> SamplesSoxRead(const std::string& statistics) {
    const std::string label = "Samples read:";
    const std::size_t at = statistics.find(label);
    if (at == std::string::npos) return std::nullopt;
    return std::strtoull(statistics.c_str() + at + label.size(), nullptr, 10);
}

// The stream on standard output is the file render byte for byte (both
// written from the chunks ahi.device hands the tool), and its data is the
// image's own bytes of the range; sox reads it as a whole WAV stream.
TEST(ToolOutput, RenderToStandardOutputEqualsTheFileRenderAndTheImage) {
    ScratchFolder folder;
    const std::string disc = MakeDisc(folder, {"tagged,2s", "tagged,3s", "tagged,1s"});
    const std::string bin = ReadWhole(folder.Path() / "disc.bin");
    const std::string wav = (folder.Path() / "file.wav").string();
    const std::string tool = kToolPath;
    struct Case {
        std::vector<std::string> range;
        std::size_t firstFrame;
        std::size_t frames;
    };
    const Case cases[] = {
        {{}, 0, 450},
        {{"2"}, 150, 225},
        {{"2-3"}, 150, 300},
        {{"--from", "00:03:10", "--to", "00:06:00"}, 85, 215},
    };
    for (const Case& c : cases) {
        std::string range;
        for (const std::string& argument : c.range) range += " '" + argument + "'";
        SCOPED_TRACE(range);
        std::vector<std::string> toFile{"render", "--image", disc, "--output", wav};
        toFile.insert(toFile.end(), c.range.begin(), c.range.end());
        ASSERT_EQ(RunTool(toFile).status, 0);
        const ToolResult stream =
            RunProgram({"bash", "-c",
                        "set -o pipefail; '" + tool + "' render --image '" + disc + "'" + range + " --output - | cat"});
        ASSERT_EQ(stream.status, 0) << stream.err;
        const std::string file = ReadWhole(wav);
        EXPECT_TRUE(stream.out == file) << "the stream differs from the file: " << stream.out.size() << " bytes, "
                                        << file.size() << " in the file";
        EXPECT_TRUE(IsWholeWav(stream.out));
        EXPECT_TRUE(WavData(stream.out) == bin.substr(c.firstFrame * kFrameBytes, c.frames * kFrameBytes))
            << "not the image's bytes of the range";
        if (RunProgram({"sh", "-c", "command -v sox"}).status == 0) {
            const ToolResult sox = RunProgram({"bash", "-c",
                                               "set -o pipefail; '" + tool + "' render --image '" + disc + "'" + range +
                                                   " --output - 2>/dev/null | sox -t wav - -n stat"});
            EXPECT_EQ(sox.status, 0) << sox.err;
            EXPECT_EQ(SamplesSoxRead(sox.err), c.frames * 1176) << sox.err;
        }
    }
}

// audio-test says what it plays through, also what auto chose: here ALSA,
// whose default device is ALSA's null plugin, as no sound server answers.
TEST(ToolOutput, AudioTestNamesTheOutputItPlaysThrough) {
    ScratchFolder folder;
    const std::string alsaConfig = (folder.Path() / "alsa.conf").string();
    std::ofstream(alsaConfig) << "pcm.!default {\n  type null\n}\n";
    const std::string wav = (folder.Path() / "tone.wav").string();
    struct Case {
        std::vector<std::string> output;
        std::string through;
    };
    const Case cases[] = {
        {{}, "the ALSA device default (auto)"},
        {{"--output", "null"}, "the null output (silence)"},
        {{"--output", "wav:" + wav + ",fast"}, "the WAV file " + wav},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command{"env",
                                         "-u",
                                         "TUNAVOX_AUDIO",
                                         "PULSE_SERVER=unix:" + (folder.Path() / "no-server").string(),
                                         "ALSA_CONFIG_PATH=" + alsaConfig,
                                         kToolPath,
                                         "audio-test",
                                         "--seconds",
                                         "0.1"};
        command.insert(command.end(), c.output.begin(), c.output.end());
        const ToolResult result = RunProgram(command);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(Contains(result.out, "Playing a 440 Hz tone for 0.1 s through " + c.through + "...\n"));
    }
}

TEST(ToolOutput, AudioTestWhoseOutputDoesNotOpenNamesItWithTheSoundOutputStatus) {
    const ToolResult result =
        RunTool({"audio-test", "--seconds", "0.1", "--output", "wav:/nonexistent-folder/tone.wav"});
    EXPECT_EQ(result.status, 4);
    EXPECT_TRUE(Contains(result.err,
                         "the sound output 'wav:/nonexistent-folder/tone.wav' did not open: cannot create "
                         "the WAV file /nonexistent-folder/tone.wav: No such file or directory"));
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace tunavox::tool
