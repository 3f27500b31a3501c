// A drive that delivers fewer frames than READ CD asked for, on the image
// drive over a frame-tagged disc: the frames it did not deliver are heard as
// silence, not as what the read buffers held from another place on the disc.
#include "devices/drive/DriveTestSupport.h"
#include "player/PlayerFixture.h"
#include "player/TaggedDrive.h"

#include "frame/base/BuildProfile.h"
#include "system/devices/drive/DriveImage.h"
#include "tools/discmaker/DiscMaker.h"

namespace tunavox::test {
namespace {

constexpr ULONG kUnit = 4;
constexpr std::uint32_t kDelivered = 7;

class ShortTransfer : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        discmaker::DiscRecipe recipe;
        recipe.tracks.push_back({.frames = 3 * kBlock + 300});
        const auto made = discmaker::MakeDisc(recipe, folder_ / "tagged.cue");
        ASSERT_FALSE(drive::InsertImage(kUnit, made.cueSheet).has_value());
        ASSERT_EQ(request_.Open(drive::DriveImage::kName, kUnit), 0);
        ASSERT_NE(Start(request_.Std()), nullptr);
    }

    void PlayToEnd(ULONG start, ULONG frames, std::size_t writesInAll) {
        Send(request_.Std(), PLAYER_CMD_PLAY, start, start + frames);
        audio_.AwaitWrites(0, writesInAll);
        EXPECT_EQ(Status(request_.Std()), 0);
    }

    drivetest::TempDirectory folder_;
    drivetest::DeviceRequest request_;
};

TEST_F(ShortTransfer, FramesNotDeliveredAreSilence) {
    // Both read buffers first hold frames from later on the disc.
    PlayToEnd(300, 2 * kBlock, 2 * kBlock / kChunk);
    drive::SystemImageDrive().SetOptions(kUnit, drive::DriveOptions{.faults = {.shortTransferFrames = kDelivered}});
    const std::size_t before = audio_.Opening(0).capture.Requests().size();
    const auto timelineBefore = audio_.Opening(0).capture.Timeline();

    constexpr ULONG kFrames = 160;
    PlayToEnd(0, kFrames, before + (kFrames + kChunk - 1) / kChunk);

    auto timeline = audio_.Opening(0).capture.Timeline();
    timeline.erase(timeline.begin(), timeline.begin() + std::ptrdiff_t(timelineBefore.size()));
    std::vector<FrameRun> expected;
    for (ULONG block = 0; block < kFrames; block += kBlock) {
        const ULONG asked = std::min(kBlock, kFrames - block);
        expected.push_back({block, kDelivered});
        expected.push_back({kSilence, asked - kDelivered});
    }
    EXPECT_EQ(FrameRuns(timeline), expected);
}

}  // namespace
}  // namespace tunavox::test
