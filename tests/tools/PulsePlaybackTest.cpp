// `tunavox play` into a real PulseAudio server that the test starts itself:
// a disc of frame-tagged tracks goes through the library's doors, its
// player and ahi.device to the server, and the server's sink is recorded
// from its monitor. The recording must hold the disc's frames bit for bit,
// each once and in order, across the player's read blocks and the track
// boundary, with nothing between them.
#include "ToolPaths.h"
#include "devices/audio/ChildProcess.h"
#include "devices/audio/MonitorRecording.h"
#include "devices/audio/PulseTestServer.h"
#include "tools/discmaker/DiscMaker.h"
#include "tools/discmaker/FrameTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

namespace tunavox::tool {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::MonitorRecording;
using test::OutputTo;
using test::PulseTestServer;

// Interleaved 16-bit samples in host order, as the monitor records them.
std::vector<std::int16_t> Samples(const std::vector<std::byte>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

// Where the first sound of the samples is, as text; empty when they are silent.
std::string FirstSound(std::span<const std::int16_t> samples) {
    const auto sound = std::find_if(samples.begin(), samples.end(), [](std::int16_t sample) { return sample != 0; });
    if (sound == samples.end()) return {};
    const std::size_t at = std::size_t(sound - samples.begin()) & ~std::size_t(1);
    return "sample " + std::to_string(at / 2) + " of " + std::to_string(samples.size() / 2) + ": " +
           std::to_string(samples[at]) + ", " + std::to_string(samples[at + 1]);
}

TEST(PulsePlayback, TaggedTracksReachTheSinkBitExactAcrossBlocksAndTracks) {
    PulseTestServer server;
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;

    // 490 frames: past every build's read blocks (150 or 300 frames), with
    // the track boundary inside a block.
    discmaker::DiscRecipe recipe;
    for (std::uint32_t frames : {260u, 230u}) {
        discmaker::TrackRecipe track;
        track.frames = frames;
        recipe.tracks.push_back(track);
    }
    const auto disc = discmaker::MakeDisc(recipe, std::filesystem::path(server.Folder()) / "tagged.cue");
    const std::uint64_t frames = disc.leadOut;

    MonitorRecording recording;
    ASSERT_TRUE(recording.Start(server.Monitor(), server.ClientEnvironment(), why)) << why;
    ChildProcess tool;
    ASSERT_TRUE(tool.Start({kToolPath, "play", "--image", disc.cueSheet.string(), "--output", "pulse"},
                           server.ClientEnvironment(), OutputTo::Capture(), OutputTo::Capture(), why))
        << why;
    int status = -1;
    ASSERT_TRUE(tool.WaitForExit(60s, status)) << "tunavox play did not end";
    EXPECT_EQ(status, 0) << tool.Captured().errors;
    ASSERT_TRUE(recording.WaitForSilenceAfterSound(4410, 10s)) << "no sound reached the sink";

    const std::vector<std::int16_t> samples = Samples(recording.Finish());
    const auto sound = std::find_if(samples.begin(), samples.end(), [](std::int16_t sample) { return sample != 0; });
    // A stereo pair starts the sound: a tag's left sample may be 0 alone.
    const std::size_t start = std::size_t(sound - samples.begin()) & ~std::size_t(1);
    const std::size_t length = frames * discmaker::kSamplesPerFrame * 2;
    ASSERT_LE(start + length, samples.size()) << "the recording ends before the disc's last frame";
    const std::span<const std::int16_t> played(samples.data() + start, length);
    const auto mismatch = discmaker::VerifyTaggedSamples(played, 0);
    EXPECT_FALSE(mismatch) << mismatch->Describe();
    EXPECT_EQ(FirstSound(std::span(samples).subspan(start + length)), "") << "sound after the disc's last frame";
}

}  // namespace
}  // namespace tunavox::tool
