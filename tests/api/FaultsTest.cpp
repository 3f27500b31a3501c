// Faults a program meets through the library: a disc that cannot be read,
// a drive that transfers short, a disc taken out while it plays, an audio
// device that cannot be opened, and memory that runs out while a player
// starts. Each leaves a state the caller can see, and the next play plays.
#include "api/ApiFixture.h"
#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"
#include "player/Player.h"
#include "player/PlayerRegistry.h"
#include "player/TaggedDrive.h"
#include "support/LibraryBase.h"
#include "system/exec/FaultInjection.h"

namespace apitest {
namespace {

using tunavox::test::FrameRun;
using tunavox::test::FrameRuns;
using tunavox::test::kSilence;

constexpr ULONG kBlock = kProfile.readBlockFrames;
constexpr ULONG kChunk = kProfile.writeChunkFrames;

class Faults : public ApiFixture {
protected:
    // What the first opening of the audio device heard from the given
    // write on.
    std::vector<FrameRun> HeardSince(std::size_t firstByte) {
        auto timeline = audio_.Opening(0).capture.Timeline();
        timeline.erase(timeline.begin(), timeline.begin() + std::ptrdiff_t(firstByte));
        return FrameRuns(timeline);
    }
    std::size_t HeardBytes() { return audio_.Openings() == 0 ? 0 : audio_.Opening(0).capture.Timeline().size(); }

    std::size_t PlayerCount() {
        TunavoxBase* base = TunavoxBaseOf(library_.Base());
        std::size_t count = 0;
        platform::ObtainSemaphoreShared(base, base->PlayerSemaphore);
        for (MinNode* node = platform::GetHead(base, base->PlayerList); node; node = platform::GetSucc(base, node)) {
            ++count;
        }
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
        return count;
    }

    void ExpectIdleWithoutPosition(IOStdReq* request, ULONG discFrames) {
        AwaitPlayerIdle(request);
        EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
        EXPECT_EQ(Door().Call<Slot::CDCurrentTitle>(request), 0u);
        tunavox::TitleTimeRecord times{};
        EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&times, request), 0);
        EXPECT_EQ(ULONG(times.TrackLength), 0u);
        EXPECT_EQ(ULONG(times.DiscPosition), 0u);
        EXPECT_EQ(ULONG(times.DiscRemaining), discFrames);
    }
};

// A read that fails ends the range: what was read before the frame the
// drive could not read is heard to its end, nothing after it, and the player
// waits idle for the next play. A read that fails at its block's first frame
// loses the block whole.
struct ReadError {
    const char* name;
    std::uint32_t failAt;  // a frame inside the block whose read fails
    ULONG heard;           // frames heard before the player ends the range
};

class ReadErrors : public Faults, public ::testing::WithParamInterface<ReadError> {};

// A track of two and a half blocks.
constexpr ULONG kTrack = 2 * kBlock + kBlock / 2;

TEST_P(ReadErrors, DropTheRangeAfterWhatWasReadAndTheNextPlayPlays) {
    const ReadError& fault = GetParam();
    Insert(0, AudioDisc({kTrack}));
    IOStdReq* request = OpenDrive(0);
    drive::SystemImageDrive().SetOptions(0, drive::DriveOptions{.faults = {.failAt = {fault.failAt}}});

    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), 0);
    ExpectIdleWithoutPosition(request, kTrack);
    const std::vector<FrameRun> intact{{0, fault.heard}};
    EXPECT_EQ(HeardSince(0), fault.heard == 0 ? std::vector<FrameRun>{} : intact);

    drive::SystemImageDrive().SetOptions(0, drive::DriveOptions{});
    const std::size_t before = HeardBytes();
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), 0);
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    EXPECT_EQ(HeardSince(before), (std::vector<FrameRun>{{0, kTrack}}));
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadErrors,
                         ::testing::Values(ReadError{"FirstBlock", 5, 5},
                                           ReadError{"ReadAhead", kBlock + 5, kBlock + 5},
                                           ReadError{"LastBlock", 2 * kBlock + 5, 2 * kBlock + 5},
                                           ReadError{"FirstFrameOfTheFirstBlock", 0, 0},
                                           ReadError{"FirstFrameOfTheReadAhead", kBlock, kBlock}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The frames a drive does not deliver are heard as silence in their place,
// and the play position runs on over them: the range is heard at its full
// length and ends where it should.
TEST_F(Faults, ShortTransfersAreHeardAsSilenceAndTheRangeRunsItsLength) {
    constexpr std::uint32_t kDelivered = 7;
    constexpr ULONG kFrames = kBlock + kBlock / 2;
    Insert(0, AudioDisc({kFrames, 2 * kBlock}));
    IOStdReq* request = OpenDrive(0);
    // Both read buffers first hold frames of the second track.
    ASSERT_EQ(Door().Call<Slot::CDPlay>(2, 2, request), 0);
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);

    drive::SystemImageDrive().SetOptions(0, drive::DriveOptions{.faults = {.shortTransferFrames = kDelivered}});
    const std::size_t before = HeardBytes();
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), 0);
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);

    std::vector<FrameRun> expected;
    for (ULONG block = 0; block < kFrames; block += kBlock) {
        expected.push_back({block, kDelivered});
        expected.push_back({kSilence, std::min(kBlock, kFrames - block) - kDelivered});
    }
    EXPECT_EQ(HeardSince(before), expected);
    tunavox::TitleTimeRecord times{};
    EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&times, request), 0);
    EXPECT_EQ(ULONG(times.DiscRemaining), kFrames + 2 * kBlock);
}

// The disc goes while it plays: the reads after it fail and the player goes
// idle; with another disc in the drive the next play plays that one.
TEST_F(Faults, DiscEjectedWhilePlayingThenChangedPlaysTheNewDisc) {
    constexpr ULONG kOld = 5 * kBlock;
    Insert(0, AudioDisc({kOld}));
    IOStdReq* request = OpenDrive(0);
    audio_.Hold(0);
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), 0);
    audio_.AwaitWrites(0, 1);
    drive::EjectImage(0);
    audio_.Release();

    // What was read before the eject (the block in hand and at most the one
    // read ahead) is heard from the start of the track; then nothing.
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    tunavox::TitleTimeRecord times{};
    EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&times, request), tunavox::kResultDiskChanged);
    const auto heard = HeardSince(0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].start, 0u);
    EXPECT_TRUE(heard[0].frames == kBlock || heard[0].frames == 2 * kBlock) << heard[0];
    // Without a disc there is nothing to play.
    EXPECT_NE(Door().Call<Slot::CDPlay>(1, 1, request), 0);

    // The new disc's second track lies beyond the end of the old disc.
    const auto changed = discmaker::MakeDisc(AudioDisc({kBlock, kOld}), folder_ / "changed.cue");
    ASSERT_FALSE(drive::InsertImage(0, changed.cueSheet).has_value());
    const std::size_t before = HeardBytes();
    ASSERT_EQ(Door().Call<Slot::CDPlay>(2, 2, request), 0);
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    EXPECT_EQ(HeardSince(before), (std::vector<FrameRun>{{kBlock, kOld}}));
}

// ahi.device cannot be opened: CDPlay finds no player, none is left behind,
// and once the device opens again the next CDPlay plays.
TEST_F(Faults, AudioDeviceThatCannotBeOpenedLeavesNoPlayerAndTheNextPlayPlays) {
    Insert(0, AudioDisc({kBlock}));
    IOStdReq* request = OpenDrive(0);
    audio_.RefuseOpenings(true);
    EXPECT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), tunavox::kResultOpenFail);
    EXPECT_EQ(PlayerCount(), 0u);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    tunavox::VolumeRecord volume{1, 2, 0, 0};
    EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&volume, request), tunavox::kResultOpenFail);
    EXPECT_EQ(audio_.Openings(), 0u);

    audio_.RefuseOpenings(false);
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), 0);
    EXPECT_EQ(PlayerCount(), 1u);
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    EXPECT_EQ(HeardSince(0), (std::vector<FrameRun>{{0, kBlock}}));
}

// Every allocation of a CDPlay that starts a player (the caller's and those
// of the player process it starts) fails in turn: each CDPlay fails with no
// player left, and the first that meets no failure plays.
TEST_F(Faults, EachAllocationOfAPlayersStartFailingLeavesNoPlayerAndTheNextPlayPlays) {
    constexpr ULONG kFrames = 2 * kChunk;
    Insert(0, AudioDisc({kFrames}));
    IOStdReq* request = OpenDrive(0);
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 60u);
        exec::faults::FailAllocation(n, exec::FindTask(nullptr));
        const LONG result = Door().Call<Slot::CDPlay>(1, 1, request);
        const bool failed = !exec::faults::AllocationFailurePending();
        exec::faults::Reset();
        if (!failed) {
            EXPECT_EQ(result, 0);
            EXPECT_GT(n, 1u) << "no allocation was counted";
            break;
        }
        EXPECT_NE(result, 0);
        EXPECT_EQ(PlayerCount(), 0u);
        EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    }
    EXPECT_EQ(PlayerCount(), 1u);
    const std::size_t opening = audio_.Openings() - 1;
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    EXPECT_EQ(FrameRuns(audio_.Opening(opening).capture.Timeline()), (std::vector<FrameRun>{{0, kFrames}}));
}

// The sound server dies while a player plays and comes back: meanwhile the
// player plays on the system clock and answers every call, and ahi.device
// opens a fresh output by itself, so the later chunks are heard again
// without the library doing anything.
TEST_F(Faults, SoundServerGoneAndBackLeavesThePlayerAnsweringAndIsHeardAgain) {
    constexpr ULONG kFrames = 40 * kBlock;
    Insert(0, AudioDisc({kFrames}));
    IOStdReq* request = OpenDrive(0);
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), 0);
    audio_.AwaitWrites(0, 3);
    audio_.RefuseOpenings(true);
    audio_.LoseOpening(0);

    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 1);
    EXPECT_EQ(Door().Call<Slot::CDResume>(TRUE, request), 0);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    tunavox::TitleTimeRecord times{};
    EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&times, request), 0);
    EXPECT_EQ(ULONG(times.TrackLength), kFrames);
    EXPECT_GT(ULONG(times.TrackPosition), 0u);
    EXPECT_EQ(Door().Call<Slot::CDResume>(FALSE, request), 0);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 1);
    EXPECT_EQ(audio_.Openings(), 1u);

    audio_.RefuseOpenings(false);
    audio_.AwaitWrites(1, 2);
    // The fresh output hears the disc on, in one unbroken run. The position
    // counts the frames handed to the device, and the chunks still in flight
    // when the server went (two at most) move onto the fresh output unheard,
    // so the run starts no earlier than two chunks before the paused position.
    const auto heard = FrameRuns(audio_.Opening(1).capture.Timeline());
    ASSERT_EQ(heard.size(), 1u) << ::testing::PrintToString(heard);
    EXPECT_GE(heard[0].start + 2 * kProfile.writeChunkFrames, ULONG(times.TrackPosition));
    EXPECT_LT(heard[0].start, kFrames);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 1);
    EXPECT_EQ(Door().Call<Slot::CDStop>(request), 0);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
}

// The library is expunged while a player it started through CDPlay plays:
// the AmigaOS 4 expunge ends the player and its opening of ahi.device; the
// MorphOS builds refuse while the player process lives, the player plays on
// and answers a program that opens the library again, and once CDStop has
// ended it the expunge goes ahead.
TEST(FaultsExpunge, LibraryExpungedWhilePlaying) {
    tunavox::test::CapturedAudio audio;
    drivetest::TempDirectory folder;
    const auto made = discmaker::MakeDisc(AudioDisc({40 * kBlock}), folder / "expunged.cue");
    ASSERT_FALSE(drive::InsertImage(0, made.cueSheet).has_value());
    drivetest::DeviceRequest request;
    ASSERT_EQ(request.Open(drive::DriveImage::kName, 0), 0);
    Library* opened = exec::OpenLibrary("tunavox.library", 52);
    ASSERT_NE(opened, nullptr);
    Library* library = opened;
    {
        LibraryDoor door(opened);
        ASSERT_EQ(door.Call<Slot::CDPlay>(1, 1, request.Std()), 0);
    }
    audio.AwaitWrites(0, 2);
    exec::CloseLibrary(opened);

    if (!kOs4) {
        EXPECT_EQ(exec::RemLibrary(library), BPTR(0));
        ASSERT_EQ(exec::FindLibrary("tunavox.library"), library);
        opened = exec::OpenLibrary("tunavox.library", 52);
        ASSERT_EQ(opened, library);
        {
            LibraryDoor door(opened);
            EXPECT_EQ(door.Call<Slot::CDActive>(request.Std()), 1);
            EXPECT_EQ(door.Call<Slot::CDStop>(request.Std()), 0);
        }
        exec::CloseLibrary(opened);
    }
    EXPECT_NE(exec::RemLibrary(library), BPTR(0)) << "the library left and gave back its segment list";
    EXPECT_EQ(exec::FindLibrary("tunavox.library"), nullptr);
    EXPECT_EQ(exec::FindTask(kPlayerProcessName.data()), nullptr);
    ASSERT_EQ(audio.Openings(), 1u);
    EXPECT_FALSE(audio.Opening(0).capture.IsOpen());
    drive::EjectImage(0);
}

}  // namespace
}  // namespace apitest
