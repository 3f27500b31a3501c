// `tunavox play` into a real sound server that the test starts itself,
// PulseAudio and PipeWire each: a disc of frame-tagged tracks goes through
// the library's doors, its player and ahi.device to the server, and the
// server's sink is recorded from its monitor. The recording must hold the
// disc's frames bit for bit, each once and in order, across the player's
// read blocks and the track boundary, with nothing between them; across a
// pause and a resume, with nothing but silence between them.
#include "ToolConversation.h"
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
using test::SoundServer;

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

// The recording without its silent stretches: what was heard of the disc,
// in the order it was heard. No tag of a short disc is silence.
std::vector<std::int16_t> WithoutSilence(std::span<const std::int16_t> samples) {
    std::vector<std::int16_t> heard;
    for (std::size_t at = 0; at + 1 < samples.size(); at += 2) {
        if (samples[at] != 0 || samples[at + 1] != 0) heard.insert(heard.end(), {samples[at], samples[at + 1]});
    }
    return heard;
}

class PulsePlayback : public ::testing::TestWithParam<SoundServer> {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.Start(why)) << why;
        // 490 frames: past every build's read blocks (150 or 300 frames),
        // with the track boundary inside a block.
        discmaker::DiscRecipe recipe;
        for (std::uint32_t frames : {260u, 230u}) {
            discmaker::TrackRecipe track;
            track.frames = frames;
            recipe.tracks.push_back(track);
        }
        disc_ = discmaker::MakeDisc(recipe, std::filesystem::path(server_.Folder()) / "tagged.cue");
        ASSERT_TRUE(recording_.Start(server_.Monitor(), server_.ClientEnvironment(), why)) << why;
    }

    PulseTestServer server_{GetParam()};
    discmaker::MadeDisc disc_;
    MonitorRecording recording_;
};

TEST_P(PulsePlayback, TaggedTracksReachTheSinkBitExactAcrossBlocksAndTracks) {
    const std::uint64_t frames = disc_.leadOut;
    ChildProcess tool;
    std::string why;
    ASSERT_TRUE(tool.Start({kToolPath, "play", "--image", disc_.cueSheet.string(), "--output", "pulse"},
                           server_.ClientEnvironment(), OutputTo::Capture(), OutputTo::Capture(), why))
        << why;
    int status = -1;
    ASSERT_TRUE(tool.WaitForExit(60s, status)) << "tunavox play did not end";
    EXPECT_EQ(status, 0) << tool.Captured().errors;
    ASSERT_TRUE(recording_.WaitForSilenceAfterSound(4410, 10s)) << "no sound reached the sink";

    const std::vector<std::int16_t> samples = Samples(recording_.Finish());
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

// Paused a second in, resumed once the sink has gone quiet: every sample of
// the disc is heard once and in order, those before the pause point before
// the silence and the rest after it.
TEST_P(PulsePlayback, PauseAndResumeLoseNothingAtThePausePoint) {
    ToolConversation tool({"play", "--image", disc_.cueSheet.string(), "--output", "pulse", "--json"});
    ASSERT_TRUE(tool.WaitFor([](const nlohmann::json& line) {
        return line["event"] == "status" && line["discPosition"].get<std::uint32_t>() >= 75;
    })) << "the player never reached its first second";
    tool.Send({{"command", "pause"}});
    ASSERT_TRUE(tool.WaitForEvent("paused"));
    ASSERT_TRUE(recording_.WaitForSilenceAfterSound(4410, 10s)) << "the sound did not stop at the pause";
    tool.Send({{"command", "resume"}});
    ASSERT_TRUE(tool.WaitForEvent("finished"));
    tool.CloseInput();
    EXPECT_EQ(tool.Finish(), 0);
    ASSERT_TRUE(recording_.WaitForSilenceAfterSound(4410, 10s)) << "no sound after the resume";

    const std::vector<std::int16_t> heard = WithoutSilence(Samples(recording_.Finish()));
    const std::size_t length = disc_.leadOut * discmaker::kSamplesPerFrame * 2;
    const auto mismatch = discmaker::VerifyTaggedSamples(std::span(heard).first(std::min(length, heard.size())), 0);
    EXPECT_FALSE(mismatch) << mismatch->Describe();
    EXPECT_EQ(heard.size(), length) << "samples heard, against the disc's";
}

INSTANTIATE_TEST_SUITE_P(Servers, PulsePlayback, ::testing::ValuesIn(test::kSoundServers),
                         [](const ::testing::TestParamInfo<SoundServer>& server) {
                             return test::SoundServerName(server.param);
                         });

}  // namespace
}  // namespace tunavox::tool
