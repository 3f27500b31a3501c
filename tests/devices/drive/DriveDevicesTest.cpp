// The image and scripted drive devices, reached through OpenDevice and DoIO
// as the library reaches a drive.
#include "DeviceRequest.h"
#include "DriveTestSupport.h"

#include "system/devices/drive/DriveImage.h"
#include "system/devices/drive/DriveScripted.h"
#include "system/devices/drive/DriveSgIo.h"
#include "tools/discmaker/DiscMaker.h"
#include "tools/discmaker/FrameTag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using drivetest::DeviceRequest;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFrame = drive::kFrameBytes;
// The allocation length in bytes 7 and 8 is 0x0324 = 804: a four-byte header and 100 descriptors
// of eight bytes, enough for 99 tracks and the lead-out. Byte 1 is zero, so addresses come back as
// LBAs and not as minutes, seconds and frames.
const Bytes kReadToc = {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0};
const Bytes kTestUnitReady = {0, 0, 0, 0, 0, 0};

using drivetest::ReadCd;

// A three-track tagged disc in image.device's unit.
class ImageDeviceTest : public ::testing::Test {
protected:
    static constexpr ULONG kUnit = 3;

    // The image goes in before the device is opened, because opening a unit that the drive does
    // not know fails. ASSERT stops the set-up at the first failure, and GoogleTest then skips the
    // test body.
    void SetUp() override {
        discmaker::DiscRecipe recipe;
        // The tracks take up frames 0 to 119, 120 to 209 and 210 to 269, with tags that run on
        // across the borders.
        for (std::uint32_t frames : {120u, 90u, 60u}) {
            discmaker::TrackRecipe track;
            track.frames = frames;
            recipe.tracks.push_back(track);
        }
        made_ = discmaker::MakeDisc(recipe, folder_ / "disc.cue");
        const auto error = drive::InsertImage(kUnit, made_.cueSheet);
        ASSERT_FALSE(error) << error->what();
        ASSERT_EQ(request_.Open(drive::DriveImage::kName, kUnit), 0);
    }

    // Members are destroyed in reverse order, so the request closes its device before the folder
    // is removed.
    drivetest::TempDirectory folder_;
    discmaker::MadeDisc made_;
    DeviceRequest request_;
};

TEST_F(ImageDeviceTest, AnswersScsiCommandsThroughDoIO) {
    Bytes toc(804);
    ASSERT_EQ(request_.Scsi(kReadToc, toc), 0);
    // The reply is shorter than the buffer: a header of four bytes and four descriptors of eight,
    // for three tracks and the lead-out.
    EXPECT_EQ(request_.command.scsi_Actual, 4u + 8 * 4);
    EXPECT_EQ(request_.command.scsi_Status, SCSI_STATUS_GOOD);
    // The lead-out is the fourth descriptor, at 4 + 8 * 3 = 28, and its address sits four bytes
    // into it.
    EXPECT_EQ(drive::mmc::LoadBigEndian32(&toc[4 + 8 * 3 + 4]), made_.leadOut);

    Bytes frames(10 * kFrame);
    // Frames 205 to 214 cross the border at 210, so one read has to join the second and third
    // tracks.
    ASSERT_EQ(request_.Scsi(ReadCd(205, 10), frames), 0);
    EXPECT_EQ(request_.Std()->io_Actual, 10 * kFrame);
    const auto mismatch = discmaker::VerifyTaggedBytes(frames, 205);
    // The message is built only when the check fails, which is when the optional holds a value to
    // describe.
    EXPECT_FALSE(mismatch) << mismatch->Describe();
}

TEST_F(ImageDeviceTest, FailedCommandsCarryStatusAndSense) {
    Bytes frames(10 * kFrame);
    // Ten frames are asked for where five are left before the lead-out, so the command ends part
    // of the way through.
    EXPECT_EQ(request_.Scsi(ReadCd(made_.leadOut - 5, 10), frames), HFERR_BadStatus);
    EXPECT_EQ(request_.Std()->io_Error, HFERR_BadStatus);
    EXPECT_EQ(request_.command.scsi_Status, SCSI_STATUS_CHECK_CONDITION);
    // Fixed-format sense data is 18 bytes here, though the request offers a buffer of 20.
    EXPECT_EQ(request_.command.scsi_SenseActual, 18);
    // Sense key 5 is an illegal request, and code 0x21 says that the address is out of range.
    EXPECT_EQ(request_.sense[2], 0x05);
    EXPECT_EQ(request_.sense[12], 0x21);
    // The frames before the lead-out arrive, and the sense names the first
    // frame the drive refused.
    EXPECT_EQ(request_.command.scsi_Actual, 5 * kFrame);
    EXPECT_EQ(request_.Std()->io_Actual, 5 * kFrame);
    // 0x70 marks current fixed-format sense; the added 0x80 says that bytes 3 to 6 hold a usable
    // address. A reader must test that bit before it trusts them.
    EXPECT_EQ(request_.sense[0], 0xF0) << "information field valid";
    EXPECT_EQ(drive::mmc::LoadBigEndian32(&request_.sense[3]), made_.leadOut);
    const auto mismatch = discmaker::VerifyTaggedBytes(std::span(frames).first(5 * kFrame), made_.leadOut - 5);
    EXPECT_FALSE(mismatch) << mismatch->Describe();
}

TEST_F(ImageDeviceTest, EjectLeavesNoDiscUntilAnImageIsInserted) {
    Bytes none;
    // The length of a TD_EJECT request is its argument: 1 opens the tray and 0 closes it.
    EXPECT_EQ(request_.Command(TD_EJECT, 1), 0);
    EXPECT_EQ(request_.Scsi(kTestUnitReady, none), HFERR_BadStatus);
    // Sense key 2 with code 0x3A means not ready, no medium present.
    EXPECT_EQ(request_.sense[2], 0x02);
    EXPECT_EQ(request_.sense[12], 0x3A);
    EXPECT_EQ(request_.Command(TD_EJECT, 0), 0) << "loading an empty tray";
    ASSERT_FALSE(drive::InsertImage(kUnit, made_.cueSheet));
    // The request that was open during the eject sees the new disc without being opened again.
    EXPECT_EQ(request_.Scsi(kTestUnitReady, none), 0);
}

TEST_F(ImageDeviceTest, BadImageLeavesTheDiscInPlace) {
    drivetest::WriteFile(folder_ / "bad.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    // InsertImage returns its error instead of throwing it. The sheet itself can be read; it is
    // the missing gone.bin that makes the load fail.
    const auto error = drive::InsertImage(kUnit, folder_ / "bad.cue");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Category(), drive::ImageErrorCategory::CannotOpen);
    Bytes none;
    // The unit still reports ready, so a load must succeed before the old disc is given up.
    EXPECT_EQ(request_.Scsi(kTestUnitReady, none), 0);
}

TEST_F(ImageDeviceTest, RefusesWhatItDoesNotKnow) {
    EXPECT_EQ(request_.Command(CMD_READ, 512), IOERR_NOCMD);
    Bytes none;
    request_.PrepareScsi(kTestUnitReady, none);
    // io_Length must be the size of a SCSICmd. It is changed after PrepareScsi and sent with DoIO
    // directly, since calling Scsi would set it right again.
    request_.Std()->io_Length = 12;
    EXPECT_EQ(exec::DoIO(request_.Io()), IOERR_BADLENGTH);

    DeviceRequest unknownUnit;
    EXPECT_EQ(unknownUnit.Open(drive::DriveImage::kName, 77), TDERR_BadUnitNum);
    // A failed open must leave no device in the request, so that it cannot be taken for an open
    // one.
    EXPECT_EQ(unknownUnit.Std()->io_Device, nullptr);
}

TEST_F(ImageDeviceTest, UnitWithoutADiscIsNotReady) {
    // An empty unit can be opened, unlike the unknown unit 77 in the test above; the lack of a
    // disc shows when a command is sent.
    drive::SystemImageDrive().AddEmptyUnit(kUnit + 1);
    DeviceRequest empty;
    ASSERT_EQ(empty.Open(drive::DriveImage::kName, kUnit + 1), 0);
    Bytes toc(804);
    EXPECT_EQ(empty.Scsi(kReadToc, toc), HFERR_BadStatus);
    EXPECT_EQ(empty.sense[2], 0x02);
    EXPECT_EQ(empty.sense[12], 0x3A);
}

// On a virtual clock that never moves, a read the speed model slows ends
// only when its request is aborted.
TEST_F(ImageDeviceTest, AbortIOEndsAReadTheSpeedModelHolds) {
    auto clock = std::make_shared<devices::VirtualClock>();
    // At single speed 150 frames take two seconds, but the clock stands still, so the read cannot
    // finish by itself.
    drive::SystemImageDrive().SetOptions(kUnit,
                                         {.speed = {.speed = 1.0, .seekLatency = {}, .clock = clock}, .faults = {}});
    Bytes frames(150 * kFrame);
    request_.PrepareScsi(ReadCd(0, 150), frames);
    // DoIO would wait for the read and never return, so the request is sent without waiting.
    exec::SendIO(request_.Io());
    // Waits until the drive is asleep on the clock, so that the abort meets a read in progress and
    // not one that is still to start. The 20 seconds are real time and keep a failure from hanging
    // the test.
    ASSERT_TRUE(clock->AwaitSleeper(std::chrono::seconds(20)));
    exec::AbortIO(request_.Io());
    // AbortIO only asks for the end. WaitIO makes sure that the drive is done with the request and
    // the frame buffer before both go away.
    EXPECT_EQ(exec::WaitIO(request_.Io()), IOERR_ABORTED);
    EXPECT_EQ(request_.command.scsi_Actual, 0u);
}

// A drive that reads without a modelled delay finishes a read inside
// BeginIO: DoIO's request stays quick and never reaches the reply port,
// SendIO's is replied before SendIO returns. A slowed drive reads on its
// unit's task. Either way the frames arrive and the port ends empty.
TEST_F(ImageDeviceTest, ReadsFinishedAtOnceOrLaterReachThePortOnlyAsReplies) {
    struct Case {
        const char* name;
        bool doIO;
        double speed;  // 0: no speed model
        bool staysQuick;
        bool repliedBySendIO;
    };
    const Case cases[] = {
        {"DoIO, no delay", true, 0, true, false},
        {"SendIO, no delay", false, 0, false, true},
        {"DoIO, slowed", true, 5000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive::SystemImageDrive().SetOptions(
            kUnit, {.speed = {.speed = c.speed, .seekLatency = {}, .clock = {}}, .faults = {}});
        Bytes frames(7 * kFrame);
        request_.PrepareScsi(ReadCd(31, 7), frames);
        if (c.doIO) {
            EXPECT_EQ(exec::DoIO(request_.Io()), 0);
        } else {
            exec::SendIO(request_.Io());
            // CheckIO gives null while a request is outstanding. It must be asked before WaitIO,
            // after which the request is finished in either case.
            EXPECT_EQ(exec::CheckIO(request_.Io()) != nullptr, c.repliedBySendIO);
            EXPECT_EQ(exec::WaitIO(request_.Io()), 0);
        }
        // DoIO sets IOF_QUICK, and the flag stays set only if the device finished the request
        // inside BeginIO. SendIO clears it, so a request sent that way ends without it even when
        // it was done at once.
        EXPECT_EQ((request_.Std()->io_Flags & IOF_QUICK) != 0, c.staysQuick);
        EXPECT_EQ(request_.Std()->io_Actual, 7 * kFrame);
        const auto mismatch = discmaker::VerifyTaggedBytes(frames, 31);
        EXPECT_FALSE(mismatch) << mismatch->Describe();
        // WaitIO takes the reply off the port, and a quick request never put one there. A message
        // left behind would end the wait for a later request too early.
        EXPECT_EQ(exec::GetMsg(request_.Io()->io_Message.mn_ReplyPort), nullptr) << "no reply left behind";
    }
}

// Requests from several tasks to one unit each get their own frames.
TEST_F(ImageDeviceTest, ConcurrentReadersGetTheirOwnFrames) {
    // The threads only count their failures, and the main thread checks the count after the joins.
    // The counter is atomic because all of them may raise it at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 3; ++reader) {
        // The loop variable is captured by value, since it changes while the threads run. The
        // other captures are references, which stay valid because the threads are joined before
        // the test ends.
        readers.emplace_back([&, reader] {
            // A reply port belongs to the task that made it, so each thread opens a request of its
            // own and does not share request_.
            DeviceRequest own;
            if (own.Open(drive::DriveImage::kName, kUnit) != 0) {
                ++wrong;
                return;
            }
            Bytes frames(5 * kFrame);
            // The readers start at LBA 0, 1 and 2 and move on by 13, so their reads interleave
            // across the disc. With the lead-out at 270 the first one makes 21 reads, the last at
            // 260. Stale data from an earlier read, or frames meant for another reader, would
            // carry the wrong tags.
            for (std::uint32_t lba = std::uint32_t(reader); lba + 5 <= made_.leadOut; lba += 13) {
                if (own.Scsi(ReadCd(lba, 5), frames) != 0 || discmaker::VerifyTaggedBytes(frames, lba)) ++wrong;
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

// scripted.device records what it is sent and answers from its script.
class ScriptedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All tests share one scripted drive, so it is cleared both before and after a test.
        // Requests or replies left from another test would upset the exact counts and the order
        // checked below.
        drive::SystemScriptedDrive().Clear();
        ASSERT_EQ(request_.Open(drive::DriveScripted::kName, 5), 0);
    }
    void TearDown() override { drive::SystemScriptedDrive().Clear(); }

    drive::DriveScripted& Script() { return drive::SystemScriptedDrive(); }
    DeviceRequest request_;
};

TEST_F(ScriptedDeviceTest, RecordsEveryRequest) {
    Bytes data(56);
    // An INQUIRY whose allocation length, 0x38 = 56, matches the size of the buffer.
    EXPECT_EQ(request_.Scsi({0x12, 0, 0, 0, 0x38, 0}, data), 0);
    EXPECT_EQ(request_.Command(TD_EJECT, 1), 0);
    // The image drive refuses CMD_READ, but the scripted one takes any command here and answers
    // with success while nothing is scripted.
    EXPECT_EQ(request_.Command(CMD_READ, 99), 0);

    const std::vector<drive::RecordedRequest> seen = Script().Requests();
    // Stops the test before the indexing below if a request is missing.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].unit, 5u);
    EXPECT_EQ(seen[0].command, HD_SCSICMD);
    EXPECT_EQ(seen[0].length, sizeof(SCSICmd));
    ASSERT_TRUE(seen[0].hasScsiCommand);
    EXPECT_EQ(seen[0].cdb, (Bytes{0x12, 0, 0, 0, 0x38, 0}));
    // The record keeps the requester's own buffer address, which lets a test see where the data
    // was meant to go.
    EXPECT_EQ(seen[0].scsiData, data.data());
    EXPECT_EQ(seen[0].scsiLength, 56u);
    EXPECT_EQ(seen[0].scsiFlags, SCSIF_READ | SCSIF_AUTOSENSE);
    EXPECT_EQ(seen[0].senseLength, 20);
    EXPECT_EQ(seen[1].command, TD_EJECT);
    EXPECT_EQ(seen[1].length, 1u);
    EXPECT_FALSE(seen[1].hasScsiCommand);
    EXPECT_EQ(seen[2].command, CMD_READ);
    EXPECT_EQ(seen[2].length, 99u);
}

TEST_F(ScriptedDeviceTest, AnswersQueuedRepliesThenTheResponderThenTheDefault) {
    // The three queued replies are used up in this order by the first three requests. The
    // responder is already set but must wait until the queue is empty.
    Script().QueueReply(drive::ScriptedReply::Data({1, 2, 3}));
    Script().QueueReply(
        drive::ScriptedReply::CheckCondition(drive::mmc::SenseKey::MediumError, drive::mmc::kUnrecoveredReadError));
    Script().QueueReply(drive::ScriptedReply::Error(IOERR_ABORTED));
    Script().SetResponder([](const drive::RecordedRequest& request) {
        return drive::ScriptedReply::Data(Bytes(request.scsiLength, 0x42));
    });
    // Two bytes of room for a reply of three, so the third must be cut off and not written past
    // the end. The 0xEE fill shows whether anything was written.
    Bytes data(2, 0xEE);
    EXPECT_EQ(request_.Scsi(ReadCd(0, 1), data), 0);
    EXPECT_EQ(data, (Bytes{1, 2})) << "no more than scsi_Length";
    EXPECT_EQ(request_.command.scsi_Actual, 2u);

    EXPECT_EQ(request_.Scsi(ReadCd(0, 1), data), HFERR_BadStatus);
    EXPECT_EQ(request_.command.scsi_SenseActual, 18);
    // Sense key 3 is a medium error.
    EXPECT_EQ(request_.sense[2], 0x03);

    EXPECT_EQ(request_.Scsi(ReadCd(0, 1), data), IOERR_ABORTED);
    // The queue is empty now, so the responder answers and fills as many bytes as the request asks
    // for.
    EXPECT_EQ(request_.Scsi(ReadCd(0, 1), data), 0);
    EXPECT_EQ(data, (Bytes{0x42, 0x42}));

    // The responder comes before the default reply, so it has to be removed for the default to be
    // seen.
    Script().SetResponder(nullptr);
    Script().SetDefaultReply(drive::ScriptedReply::Error(TDERR_DiskChanged));
    EXPECT_EQ(request_.Scsi(ReadCd(0, 1), data), TDERR_DiskChanged);
}

// A responder may hold a request back: the requester sees it outstanding
// until the test lets it go.
TEST_F(ScriptedDeviceTest, ResponderCanHoldARequest) {
    std::mutex gate;
    std::condition_variable opened;
    bool released = false;
    // The responder runs while the request is still open, so blocking in it keeps the request
    // outstanding. The predicate covers both a wake-up without cause and a release that comes
    // before the wait begins.
    Script().SetResponder([&](const drive::RecordedRequest&) {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return released; });
        return drive::ScriptedReply::Data({7});
    });
    Bytes data(1);
    request_.PrepareScsi(ReadCd(0, 1), data);
    exec::SendIO(request_.Io());
    // Once the request is recorded the drive has it in hand, so the null from CheckIO below means
    // that it is being held.
    ASSERT_TRUE(Script().WaitForRequests(1, std::chrono::seconds(20)));
    EXPECT_EQ(exec::CheckIO(request_.Io()), nullptr);
    {
        // The flag is set under the mutex, so the change cannot fall between the responder's test
        // of it and its going to sleep, where the wake-up would be lost.
        std::lock_guard lock(gate);
        released = true;
    }
    opened.notify_all();
    // The wait also keeps gate, opened and released alive until the responder is done with them.
    EXPECT_EQ(exec::WaitIO(request_.Io()), 0);
    EXPECT_EQ(data[0], 7);
}

TEST(DriveDeviceNames, EachBackEndAnswersToItsName) {
    // The three drives are called up before any of them is opened by name. The image drive also
    // needs a unit 0, since it refuses units it does not know.
    drive::SystemScriptedDrive();
    drive::SystemSgIoDrive();
    drive::SystemImageDrive().AddEmptyUnit(0);
    for (CONST_STRPTR name : {"image.device", "scripted.device"}) {
        DeviceRequest request;
        EXPECT_EQ(request.Open(name, 0), 0) << name;
    }
    DeviceRequest host;
    // The unit number becomes part of the host's device path, and 250 is high enough that no such
    // drive is expected. The failure text must name the path, so that a user can see which device
    // was tried.
    EXPECT_NE(host.Open("sgio.device", 250), 0) << "no /dev/sr250 on this host";
    EXPECT_NE(drive::SystemSgIoDrive().LastOpenFailure().find("/dev/sr250"), std::string::npos);
}

}  // namespace
