// The player engine under many tasks at once: commands from many tasks to
// one player and to three, a volume written while chunks are converted, and
// the AmigaOS 4 expunge ending players that play.
#include "player/PlayerFixture.h"
#include "player/TaggedDrive.h"

#include "frame/base/BuildProfile.h"
#include "frame/entries/Resident.h"
#include "player/PlayerVolume.h"
#include "system/exec/Libraries.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace tunavox::test {
namespace {

class Concurrency : public PlayerFixture {
protected:
    IOStdReq* Open(drivetest::DeviceRequest& request, ULONG unit) {
        EXPECT_EQ(request.Open(drive::DriveScripted::kName, unit), 0);
        EXPECT_NE(Start(request.Std()), nullptr);
        return request.Std();
    }

    // Each task sends rounds of the commands that only report, checking
    // that every reply carries back what the task sent.
    void Ask(IOStdReq* request, ULONG tag, ULONG start, ULONG end, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            for (ULONG code : {PLAYER_CMD_STATUS, PLAYER_CMD_POSITION}) {
                const auto reply = Send(request, code, 0, tag, ULONG(round));
                ASSERT_TRUE(reply);
                EXPECT_EQ(reply->Command, code);
                EXPECT_EQ(reply->Param2, tag);
                EXPECT_EQ(reply->Param3, ULONG(round));
                if (code == PLAYER_CMD_POSITION && reply->Param1 != kNoFrame) {
                    EXPECT_GE(reply->Param1, start);
                    EXPECT_LE(reply->Param1, end);
                }
            }
        }
    }

    TaggedDrive drive_;
};

TEST_F(Concurrency, ManyTasksCommandOnePlayerThatPlaysOnUnharmed) {
    drivetest::DeviceRequest request;
    IOStdReq* drive = Open(request, TaggedDrive::kUnit);
    constexpr ULONG kStart = 20000;
    constexpr ULONG kFrames = 2 * kBlock + 3 * kChunk;
    Send(drive, PLAYER_CMD_PLAY, kStart, kStart + kFrames);
    {
        std::vector<std::jthread> tasks;
        for (ULONG tag = 1; tag <= 6; ++tag) {
            tasks.emplace_back([&, tag] { Ask(drive, tag, kStart, kStart + kFrames, 30); });
        }
    }
    audio_.AwaitWrites(0, kFrames / kChunk);
    EXPECT_EQ(Status(drive), 0);
    EXPECT_EQ(FrameRuns(audio_.Opening(0).capture.Timeline()), (std::vector<FrameRun>{{kStart, kFrames}}));
}

// Pausing, resuming and seeking from many tasks: whatever order they land
// in, every frame heard is one of the range, every other sample is exact
// silence, and the player ends idle.
TEST_F(Concurrency, ManyTasksPauseResumeAndSeekOnePlayer) {
    drivetest::DeviceRequest request;
    IOStdReq* drive = Open(request, TaggedDrive::kUnit);
    constexpr ULONG kStart = 30000;
    constexpr ULONG kFrames = 3 * kBlock;
    Send(drive, PLAYER_CMD_PLAY, kStart, kStart + kFrames);
    {
        std::vector<std::jthread> tasks;
        for (ULONG tag = 1; tag <= 4; ++tag) {
            tasks.emplace_back([&, tag] {
                for (int round = 0; round < 20; ++round) {
                    Send(drive, PLAYER_CMD_PAUSE, 0, tag);
                    Send(drive, PLAYER_CMD_SEEK, kStart + (tag * 37 + ULONG(round) * 11) % kFrames, tag);
                    Send(drive, PLAYER_CMD_RESUME, 0, tag);
                }
            });
        }
    }
    Send(drive, PLAYER_CMD_PAUSE);
    EXPECT_EQ(Status(drive), 0);
    const ULONG position = Position(drive);
    if (position != kNoFrame) {
        EXPECT_GE(position, kStart);
        EXPECT_LE(position, kStart + kFrames);
    }
    for (const FrameRun& run : FrameRuns(audio_.Opening(0).capture.Timeline())) {
        EXPECT_NE(run.start, kNotATag) << run;
        if (run.start == kSilence || run.start == kNotATag) continue;
        EXPECT_GE(run.start, kStart) << run;
        EXPECT_LE(run.start + run.frames, kStart + kFrames) << run;
    }
}

TEST_F(Concurrency, ThreePlayersServeTheirTasksAtOnce) {
    drivetest::DeviceRequest requests[3];
    IOStdReq* drives[3];
    constexpr ULONG kFrames = kBlock + 2 * kChunk;
    for (ULONG i = 0; i < 3; ++i) drives[i] = Open(requests[i], 10 + i);
    {
        std::vector<std::jthread> tasks;
        for (ULONG i = 0; i < 3; ++i) {
            tasks.emplace_back(
                [&, i] { Send(drives[i], PLAYER_CMD_PLAY, 40000 * (i + 1), 40000 * (i + 1) + kFrames); });
            for (ULONG tag = 1; tag <= 3; ++tag) {
                tasks.emplace_back(
                    [&, i, tag] { Ask(drives[i], tag, 40000 * (i + 1), 40000 * (i + 1) + kFrames, 15); });
            }
        }
    }
    for (ULONG i = 0; i < 3; ++i) audio_.AwaitWrites(i, kFrames / kChunk);
    // Each opening of ahi.device belongs to one player; which one is seen by its frames.
    std::vector<std::vector<FrameRun>> heard;
    for (std::size_t n = 0; n < 3; ++n) heard.push_back(FrameRuns(audio_.Opening(n).capture.Timeline()));
    std::sort(heard.begin(), heard.end(), [](const auto& a, const auto& b) {
        return !a.empty() && !b.empty() && a.front().start < b.front().start;
    });
    for (ULONG i = 0; i < 3; ++i) {
        EXPECT_EQ(Status(drives[i]), 0);
        EXPECT_EQ(heard[i], (std::vector<FrameRun>{{40000 * (i + 1), kFrames}}));
    }
}

// A chunk is converted with one pair of volumes: the writer flips between
// the left channel alone and the right channel alone, and no chunk mixes.
TEST_F(Concurrency, VolumeWrittenWhileChunksAreConvertedTakesEffectPerChunk) {
    drivetest::DeviceRequest request;
    IOStdReq* drive = Open(request, TaggedDrive::kUnit);
    Player* player = Start(drive);
    constexpr ULONG kStart = 50000;
    constexpr ULONG kFrames = 2 * kBlock;
    std::atomic<bool> done{false};
    // One channel alone from the first chunk on, however late the writer starts.
    StoreChannelVolumes(player, 0, 255);
    std::jthread writer([&] {
        for (unsigned flip = 0; !done; ++flip) {
            if (flip % 2) {
                StoreChannelVolumes(player, 255, 0);  // right alone
            } else {
                StoreChannelVolumes(player, 0, 255);  // left alone
            }
        }
    });
    Send(drive, PLAYER_CMD_PLAY, kStart, kStart + kFrames);
    audio_.AwaitWrites(0, kFrames / kChunk);
    EXPECT_EQ(Status(drive), 0);
    done = true;
    writer.join();

    const auto writes = audio_.Opening(0).capture.Requests();
    ASSERT_EQ(writes.size(), kFrames / kChunk);
    for (std::size_t n = 0; n < writes.size(); ++n) {
        std::vector<std::int16_t> samples(writes[n].bytes.size() / 2);
        std::memcpy(samples.data(), writes[n].bytes.data(), writes[n].bytes.size());
        bool leftSilent = true;
        bool rightSilent = true;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            leftSilent = leftSilent && samples[i] == 0;
            rightSilent = rightSilent && samples[i + 1] == 0;
        }
        EXPECT_NE(leftSilent, rightSilent) << "write " << n << " mixes two pairs of volumes";
    }
}

// The AmigaOS 4 expunge ends every player, playing or not, from the head of
// the list; the MorphOS builds refuse while a player process lives.
TEST(PlayerExpunge, EndsPlayersOrWaitsForThem) {
    CapturedAudio audio;
    TaggedDrive drive;
    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(exec::OpenLibrary("tunavox.library", 52));
    ASSERT_NE(base, nullptr);
    drivetest::DeviceRequest requests[3];
    for (ULONG i = 0; i < 3; ++i) {
        ASSERT_EQ(requests[i].Open(drive::DriveScripted::kName, 20 + i), 0);
        platform::ObtainSemaphore(base, base->PlayerSemaphore);
        Player* player = NewPlayer(base, requests[i].Std());
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
        ASSERT_NE(player, nullptr);
        PlayerCommandBlock play{PLAYER_CMD_PLAY, 1000 * i, 1000 * i + 4 * kBlock, 0};
        platform::ObtainSemaphoreShared(base, base->PlayerSemaphore);
        DoPlayerCommand(base, player, &play);
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
    }
    exec::CloseLibrary(&base->LibNode);

    if (kProfile.platform == Platform::MorphOs) {
        EXPECT_EQ(exec::RemLibrary(library), 0u);
        EXPECT_NE(exec::FindLibrary("tunavox.library"), nullptr);
        platform::ObtainSemaphore(base, base->PlayerSemaphore);
        while (MinNode* head = platform::GetHead(base, base->PlayerList)) {
            KillPlayer(base, reinterpret_cast<Player*>(head));
        }
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
    }
    EXPECT_EQ(exec::RemLibrary(library), kTestSegList);
    EXPECT_EQ(exec::FindLibrary("tunavox.library"), nullptr);
    EXPECT_EQ(exec::FindTask(kPlayerProcessName.data()), nullptr);
    ASSERT_EQ(audio.Openings(), 3u);
    for (std::size_t n = 0; n < 3; ++n) EXPECT_FALSE(audio.Opening(n).capture.IsOpen());
}

}  // namespace
}  // namespace tunavox::test
