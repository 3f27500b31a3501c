// The streaming pipeline on the scripted drive and the capture ahi.device:
// the READ CD commands and audio writes of each build, the link chain, read
// failures, and what is heard across PLAY, PAUSE, RESUME, SEEK and QUIT.
#include "player/PlayerFixture.h"
#include "player/TaggedDrive.h"

#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>

namespace tunavox::test {
namespace {

class Streaming : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_EQ(request_.Open(drive::DriveScripted::kName, TaggedDrive::kUnit), 0);
        ASSERT_NE(Start(Request()), nullptr);
    }
    void TearDown() override {
        audio_.Release();
        PlayerFixture::TearDown();
    }

    IOStdReq* Request() { return request_.Std(); }
    Recording& Played() { return audio_.Opening(0); }
    std::vector<audio::CapturedRequest> Writes() { return Played().capture.Requests(); }

    // Plays the range and waits until the player is idle again with the
    // given number of writes queued in all.
    void PlayToEnd(ULONG start, ULONG end, std::size_t writesInAll) {
        Send(Request(), PLAYER_CMD_PLAY, start, end);
        audio_.AwaitWrites(0, writesInAll);
        EXPECT_EQ(Status(Request()), 0);
    }

    // A call made by another task; constructed once that task waits for the
    // reply of its command, or has it already (a player between two steps
    // answers before the sender ever waits).
    class Sender {
    public:
        explicit Sender(std::function<void()> call)
            : done_(std::async(std::launch::async, [this, call = std::move(call)] {
                  task_ = exec::FindTask(nullptr);
                  call();
                  returned_ = true;
                  exec::NoteRunStateObservers();
              })) {
            exec::AwaitRunStates([this] {
                Task* task = task_.load();
                return returned_.load() || (task && std::atomic_ref<UBYTE>(task->tc_State).load() == TS_WAIT);
            });
        }
        // Whether the call has returned within the bound.
        bool Returned(std::chrono::seconds bound) { return done_.wait_for(bound) == std::future_status::ready; }
        void Join() { done_.get(); }

    private:
        std::atomic<Task*> task_{nullptr};
        std::atomic<bool> returned_{false};
        std::future<void> done_;
    };

    // Sends a command while the player is blocked on its older chunk, then
    // lets that chunk finish: the player takes the command right after the
    // step in hand and answers while the chunk queued behind is still to
    // be heard. A player that waits for that chunk instead would wait
    // forever (the capture never plays a lone chunk): after a bound it
    // fails the test and is given the chunk's end, so the test goes on.
    std::optional<PlayerCommandBlock> SendWhileBlocked(ULONG command, ULONG param1 = 0, ULONG param2 = 0) {
        AwaitPlayerInStep();
        std::optional<PlayerCommandBlock> reply;
        Sender sender([&] { reply = Send(Request(), command, param1, param2); });
        audio_.Allow(1);
        if (!sender.Returned(kAnswerBound)) {
            ADD_FAILURE() << "command " << command << " was answered only once the queued chunk had played out";
            Played().PlayOut();
        }
        sender.Join();
        return reply;
    }
    // Returns once the player sleeps inside a streaming step, on a device
    // rather than its command port. A player that has just answered a
    // command still looks at its port once more before the step, and a
    // command sent then would be answered a step early.
    void AwaitPlayerInStep() {
        Player* player = FindPlayer(Base(), Request());
        Task* task = &player->Process->pr_Task;
        const ULONG commandSignal = 1u << AsPort(player->CommandPort)->mp_SigBit;
        exec::AwaitRunStates([&] {
            const ULONG signals = exec::SleepingOnSignals(task);
            return signals != 0 && (signals & commandSignal) == 0;
        });
    }
    // How long an answer may take that comes at once unless the player
    // waits for audio nobody plays.
    static constexpr std::chrono::seconds kAnswerBound{20};

    TaggedDrive drive_;
    drivetest::DeviceRequest request_;
};

// Where the first block after a start frame ends.
struct SizeCase {
    const char* name;
    ULONG frames;
    std::vector<std::pair<ULONG, ULONG>> reads;  // (offset from the start, frames)
    std::vector<ULONG> writes;                   // frames of each write
};

std::vector<SizeCase> SizeCases() {
    std::vector<ULONG> twoBlocks(kProfile.kind == BuildKind::MorphOs527 ? 5 : 10, kChunk);
    twoBlocks.push_back(10);
    if (kProfile.kind == BuildKind::MorphOs527) {
        return {{"OneFrame", 1, {{0, 1}, {1, 0}}, {1}},
                {"OneHundredSixtyFrames", 160, {{0, 160}, {160, 0}}, twoBlocks}};
    }
    return {{"OneFrame", 1, {{0, 1}, {1, 0}}, {1}},
            {"OneHundredSixtyFrames", 160, {{0, 150}, {150, 10}, {160, 0}}, twoBlocks}};
}

class StreamingSizes : public Streaming, public ::testing::WithParamInterface<SizeCase> {};

// Each range is played behind a chunk still playing from a first range, so
// the player stays blocked until every read it sends has reached the drive.
TEST_P(StreamingSizes, ReadsAndWritesOfTheBuild) {
    const SizeCase& size = GetParam();
    PlayToEnd(500, 501, 1);
    drive_.Forget();
    audio_.Hold();
    constexpr ULONG kStart = 1000;
    Send(Request(), PLAYER_CMD_PLAY, kStart, kStart + size.frames);
    audio_.Allow(long(size.writes.size()) - 1);
    audio_.AwaitWrites(0, 1 + size.writes.size());
    ASSERT_TRUE(drive_.AwaitReads(size.reads.size()));
    audio_.Release();
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), kNoFrame);

    const auto reads = drive_.ReadCds();
    ASSERT_EQ(reads.size(), size.reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].lba, kStart + size.reads[i].first) << "read " << i;
        EXPECT_EQ(reads[i].frames, size.reads[i].second) << "read " << i;
        EXPECT_EQ(reads[i].scsiLength, size.reads[i].second * kFrameBytes) << "read " << i;
    }
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1 + size.writes.size());
    for (std::size_t i = 0; i < size.writes.size(); ++i) {
        EXPECT_EQ(writes[1 + i].bytes.size(), size.writes[i] * kFrameBytes) << "write " << i;
    }
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{500, 1}, {kStart, size.frames}}));
}

INSTANTIATE_TEST_SUITE_P(Ranges, StreamingSizes, ::testing::ValuesIn(SizeCases()),
                         [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

TEST_F(Streaming, ReadCdCommandAndRequestFields) {
    PlayToEnd(0x12345, 0x12345 + 300, 300 / kChunk);
    const auto reads = drive_.ReadCds();
    ASSERT_GE(reads.size(), 1u);
    const std::vector<std::uint8_t> first = {
        0xBE,          0x04, 0x00, 0x01, 0x23, 0x45, 0x00, UBYTE(kProfile.readLengthMiddleByte ? kBlock >> 8 : 0),
        UBYTE(kBlock), 0x10, 0x00, 0x00};
    EXPECT_EQ(reads[0].cdb, first);
    for (const auto& request : drive::SystemScriptedDrive().Requests()) {
        EXPECT_EQ(request.command, HD_SCSICMD);
        EXPECT_EQ(request.length, sizeof(SCSICmd));
        EXPECT_EQ(request.scsiFlags, SCSIF_READ | SCSIF_AUTOSENSE);
        EXPECT_EQ(request.senseLength, 20);
    }
    for (const auto& write : Writes()) {
        EXPECT_EQ(write.command, CMD_WRITE);
        EXPECT_EQ(write.type, AHIST_S16S);
        EXPECT_EQ(write.frequency, 44100u);
        EXPECT_EQ(write.volume, 0x10000);
        EXPECT_EQ(write.position, 0x8000);
    }
}

TEST_F(Streaming, EveryWriteLinksThePreviousButTheFirstAndTheFirstAfterStop) {
    PlayToEnd(100, 100 + 3 * kChunk, 3);
    PlayToEnd(400, 400 + 2 * kChunk, 5);
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 700, 700 + 10 * kChunk);
    audio_.AwaitWrites(0, 6);  // blocked on the last chunk of the range before
    SendWhileBlocked(PLAYER_CMD_STOP);
    audio_.Release();
    PlayToEnd(900, 900 + kChunk, 7);

    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 7u);
    const std::size_t afterStop = writes.size() - 1;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i == 0 || i == afterStop) {
            EXPECT_EQ(writes[i].link, nullptr) << "write " << i;
        } else {
            EXPECT_EQ(writes[i].linkIndex, std::ptrdiff_t(i - 1)) << "write " << i;
        }
    }
}

TEST_F(Streaming, FailedFirstReadWritesNothingAndLeavesThePlayerIdle) {
    drive_.FailReadAt(2000);
    Send(Request(), PLAYER_CMD_PLAY, 2000, 2100);
    ASSERT_TRUE(drive_.AwaitReads(1));
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), kNoFrame);
    EXPECT_EQ(drive_.ReadCds().size(), 1u);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(Streaming, FailedReadAheadPlaysTheBlockInHandThenDrops) {
    drive_.FailReadAt(3000 + kBlock);
    Send(Request(), PLAYER_CMD_PLAY, 3000, 3000 + 3 * kBlock);
    audio_.AwaitWrites(0, kBlock / kChunk);
    AwaitIdle(Request());
    EXPECT_EQ(Position(Request()), kNoFrame);
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{3000, kBlock}}));
    EXPECT_EQ(Writes().size(), kBlock / kChunk);
}

// RightVolume (byte 0) scales the second sample of each pair, LeftVolume
// (byte 1) the first; bytes 2 and 3 do nothing.
TEST_F(Streaming, VolumeBytesScaleTheirOwnChannels) {
    Player* player = FindPlayer(Base(), Request());
    player->Volume = tunavox::VolumeRecord{255, 0, 0, 0};
    PlayToEnd(1000, 1000 + kChunk, 1);
    player->Volume = tunavox::VolumeRecord{0, 255, 7, 7};
    PlayToEnd(1000, 1000 + kChunk, 2);
    const auto writes = Writes();
    std::vector<std::int16_t> rightAlone(writes[0].bytes.size() / 2);
    std::vector<std::int16_t> leftAlone(writes[1].bytes.size() / 2);
    std::memcpy(rightAlone.data(), writes[0].bytes.data(), writes[0].bytes.size());
    std::memcpy(leftAlone.data(), writes[1].bytes.data(), writes[1].bytes.size());
    for (std::size_t i = 0; i < rightAlone.size(); i += 2) {
        const auto tag = discmaker::TagSample(discmaker::TagPosition(1000, 0) + i / 2);
        ASSERT_EQ(rightAlone[i], 0) << i;
        ASSERT_EQ(rightAlone[i + 1], tag.right) << i;
        ASSERT_EQ(leftAlone[i], tag.left) << i;
        ASSERT_EQ(leftAlone[i + 1], 0) << i;
    }
}

TEST_F(Streaming, PlayOfAnEmptyRangeLeavesThePlayerIdle) {
    PlayToEnd(1000, 1000 + kChunk, 1);
    Send(Request(), PLAYER_CMD_PLAY, 1200, 1200);
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), kNoFrame);
    Send(Request(), PLAYER_CMD_PLAY, 1200, 1100);
    EXPECT_EQ(Position(Request()), kNoFrame);
    EXPECT_EQ(Writes().size(), 1u);
}

TEST_F(Streaming, PlayWhilePlayingStartsTheNewRangeWithItsOwnFrames) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 1000, 1000 + 2 * kBlock);
    audio_.AwaitWrites(0, 2);
    SendWhileBlocked(PLAYER_CMD_PLAY, 5000, 5000 + 2 * kChunk);
    audio_.Release();
    audio_.AwaitWrites(0, 4);
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{1000, 2 * kChunk}, {5000, 2 * kChunk}}));
}

TEST_F(Streaming, PauseAndResumeNeitherSkipNorRepeat) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 6000, 6000 + kBlock + 4 * kChunk);
    audio_.AwaitWrites(0, 2);
    ASSERT_TRUE(drive_.AwaitReads(2));  // the read-ahead has reached the drive
    SendWhileBlocked(PLAYER_CMD_PAUSE);
    audio_.Release();
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), 6000 + 2 * kChunk);
    const std::size_t readsWhenPaused = drive_.ReadCds().size();

    Send(Request(), PLAYER_CMD_RESUME);
    audio_.AwaitWrites(0, 3);
    const auto reads = drive_.ReadCds();
    if (kProfile.pauseKeepsBlock) {
        // The block in hand goes on without a new read. A player that has
        // already used it up has taken the read-ahead sent before the pause
        // and sent the next, at the range's end; none reads the block again.
        for (std::size_t n = readsWhenPaused; n < reads.size(); ++n) {
            EXPECT_EQ(reads[n].lba, 6000 + kBlock + 4 * kChunk);
        }
    } else {
        ASSERT_GT(reads.size(), readsWhenPaused);
        EXPECT_EQ(reads[readsWhenPaused].lba, 6000 + 2 * kChunk);
    }
    audio_.AwaitWrites(0, (kBlock + 4 * kChunk) / kChunk);
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{6000, kBlock + 4 * kChunk}}));
}

// The player plays until the last chunk of the range is queued, though its
// last read went out with the first block; once that chunk is queued (and
// the one before it has played) it is idle: STATUS 0 and POSITION
// PLAYER_NO_FRAME while the last chunk is still to be heard.
TEST_F(Streaming, IdleOnceTheLastChunkIsQueuedWhileItIsStillHeard) {
    constexpr ULONG kStart = 11000;
    constexpr ULONG kEnd = kStart + 4 * kChunk;  // one block: the read-ahead after it reads nothing
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, kStart, kEnd);
    audio_.AwaitWrites(0, 2);
    ASSERT_TRUE(drive_.AwaitReads(2));
    EXPECT_EQ(drive_.ReadCds().back().frames, 0u) << "frames were left to read";

    const auto position = SendWhileBlocked(PLAYER_CMD_POSITION);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->Param1, kStart + 2 * kChunk);
    const auto status = SendWhileBlocked(PLAYER_CMD_STATUS);
    ASSERT_TRUE(status);
    EXPECT_EQ(Playing(*status), 1) << "the reads have ended, not the range";

    // The chunk before the last ends: the last is queued, the range is done.
    const auto after = SendWhileBlocked(PLAYER_CMD_POSITION);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Param1, kNoFrame);
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), kNoFrame);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_FALSE(writes[3].completedAt.has_value()) << "the last chunk is no longer to be heard";
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{kStart, 4 * kChunk}}));
}

// A SEEK to a frame outside the range while playing changes nothing: the
// position goes on from where it was, and the range plays to its end as
// read from the first block on.
struct OutsideSeek {
    const char* name;
    ULONG target;
};

class StreamingSeekOutside : public Streaming, public ::testing::WithParamInterface<OutsideSeek> {};

constexpr ULONG kSeekStart = 12000;
constexpr ULONG kSeekEnd = kSeekStart + kBlock + 2 * kChunk;  // two blocks

TEST_P(StreamingSeekOutside, IsIgnoredWhilePlaying) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, kSeekStart, kSeekEnd);
    audio_.AwaitWrites(0, 2);
    ASSERT_TRUE(drive_.AwaitReads(2));
    SendWhileBlocked(PLAYER_CMD_SEEK, GetParam().target);
    // Each command lets one chunk play, so where the player stands depends on
    // when it took the command; it stands inside the range in any case.
    const auto position = SendWhileBlocked(PLAYER_CMD_POSITION);
    ASSERT_TRUE(position);
    EXPECT_GE(position->Param1, kSeekStart);
    EXPECT_LT(position->Param1, kSeekEnd);
    const auto status = SendWhileBlocked(PLAYER_CMD_STATUS);
    ASSERT_TRUE(status);
    EXPECT_EQ(Playing(*status), 1);

    audio_.Release();
    audio_.AwaitWrites(0, (kSeekEnd - kSeekStart) / kChunk);
    AwaitIdle(Request());
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{kSeekStart, kSeekEnd - kSeekStart}}));
    EXPECT_EQ(Writes().size(), (kSeekEnd - kSeekStart) / kChunk);
    // Each block read once, in order (the empty read-ahead at the end may
    // still be on its way to the drive once the player is idle).
    const auto reads = drive_.ReadCds();
    ASSERT_FALSE(reads.empty());
    ULONG next = kSeekStart;
    for (const auto& read : reads) {
        EXPECT_EQ(read.lba, next);
        next += read.frames;
    }
    EXPECT_EQ(next, kSeekEnd);
}

INSTANTIATE_TEST_SUITE_P(Targets, StreamingSeekOutside,
                         ::testing::Values(OutsideSeek{"OneBeforeTheStart", kSeekStart - 1},
                                           OutsideSeek{"OnePastTheEnd", kSeekEnd + 1}, OutsideSeek{"FrameZero", 0},
                                           OutsideSeek{"NoFrame", kNoFrame}),
                         [](const ::testing::TestParamInfo<OutsideSeek>& row) { return std::string(row.param.name); });

TEST_F(Streaming, SeekWhilePausedMovesThePositionAndStaysPaused) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 7000, 7000 + 3 * kChunk + 5);
    audio_.AwaitWrites(0, 2);
    SendWhileBlocked(PLAYER_CMD_PAUSE);
    audio_.Release();
    Send(Request(), PLAYER_CMD_SEEK, 6999);                   // before the range: ignored
    Send(Request(), PLAYER_CMD_SEEK, 7000 + 3 * kChunk + 6);  // past its end: ignored
    EXPECT_EQ(Position(Request()), 7000 + 2 * kChunk);
    Send(Request(), PLAYER_CMD_STOP);  // while paused: nothing
    Send(Request(), PLAYER_CMD_SEEK, 7001);
    EXPECT_EQ(Position(Request()), 7001u);
    EXPECT_EQ(Status(Request()), 0);

    Send(Request(), PLAYER_CMD_RESUME);
    audio_.AwaitWrites(0, 6);
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()),
              (std::vector<FrameRun>{{7000, 2 * kChunk}, {7001, 3 * kChunk + 4}}));
}

TEST_F(Streaming, SeekToTheEndWhilePausedHoldsThereUntilPlay) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 8000, 8000 + 4 * kChunk);
    audio_.AwaitWrites(0, 2);
    SendWhileBlocked(PLAYER_CMD_PAUSE);
    audio_.Release();
    Send(Request(), PLAYER_CMD_SEEK, 8000 + 4 * kChunk);
    EXPECT_EQ(Position(Request()), 8000 + 4 * kChunk);
    Send(Request(), PLAYER_CMD_RESUME);
    Send(Request(), PLAYER_CMD_SEEK, 8000);
    Send(Request(), PLAYER_CMD_STOP);
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), 8000 + 4 * kChunk);
    EXPECT_EQ(Writes().size(), 2u);
}

TEST_F(Streaming, SeekToTheEndWhilePlayingEndsTheRangeWithAnEmptyWrite) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 9000, 9000 + 4 * kChunk);
    audio_.AwaitWrites(0, 2);
    SendWhileBlocked(PLAYER_CMD_SEEK, 9000 + 4 * kChunk);
    audio_.Release();
    audio_.AwaitWrites(0, 3);
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), kNoFrame);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].bytes.size(), 0u);
    EXPECT_EQ(drive_.ReadCds().back().frames, 0u);
}

// STOP while playing cuts off the chunk queued behind the one that plays:
// before STOP is answered that chunk has ended aborted, and none of it is
// heard.
TEST_F(Streaming, StopWhilePlayingCutsTheQueuedChunkOff) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 10500, 10500 + 2 * kBlock);
    audio_.AwaitWrites(0, 2);
    SendWhileBlocked(PLAYER_CMD_STOP);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(writes[1].completedAt.has_value()) << "the chunk queued behind is still queued after STOP";
    EXPECT_EQ(writes[1].error, IOERR_ABORTED);
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{10500, kChunk}}));
    EXPECT_EQ(Status(Request()), 0);
    EXPECT_EQ(Position(Request()), kNoFrame);
    EXPECT_EQ(Writes().size(), 2u);
}

TEST_F(Streaming, QuitWhilePlayingCutsTheAudioOffAndEndsTheProcess) {
    audio_.Hold();
    Send(Request(), PLAYER_CMD_PLAY, 10000, 10000 + 2 * kBlock);
    audio_.AwaitWrites(0, 2);
    Sender killer([&] { Kill(Request()); });
    audio_.Allow(1);  // the chunk in hand ends; the one queued behind it is cut off
    killer.Join();
    EXPECT_EQ(exec::FindTask(kPlayerProcessName.data()), nullptr);
    EXPECT_EQ(PlayerCount(), 0u);
    EXPECT_FALSE(Played().capture.IsOpen());
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(writes[1].completedAt.has_value());
    EXPECT_NE(writes[1].error, 0);
    EXPECT_EQ(FrameRuns(Played().capture.Timeline()), (std::vector<FrameRun>{{10000, kChunk}}));
}

}  // namespace
}  // namespace tunavox::test
