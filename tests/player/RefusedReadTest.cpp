// A READ CD that a drive refuses part way, its sense naming the first frame
// it did not read: when that frame lies inside the block asked for, after its
// first frame, the frames before it are heard and the range ends there; any
// other sense loses the block whole. On the scripted drive with the sense a
// test gives, and on the image drive over an audio track followed by a data
// track.
#include "devices/drive/DriveTestSupport.h"
#include "player/PlayerFixture.h"
#include "player/TaggedDrive.h"

#include "frame/base/BuildProfile.h"
#include "system/devices/drive/DriveImage.h"
#include "system/devices/drive/MmcCommands.h"
#include "tools/discmaker/DiscMaker.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace tunavox::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames from a block's first: one inside it, and its last.
constexpr std::int64_t kInside = 40;
constexpr std::int64_t kLast = std::int64_t(kBlock) - 1;

ULONG ChunksOf(ULONG frames) { return (frames + kChunk - 1) / kChunk; }

// Fixed-format sense, ILLEGAL MODE FOR THIS TRACK, naming a frame.
Bytes FixedSense(std::uint64_t frame, bool valid) {
    Bytes sense(18);
    sense[0] = valid ? 0xF0 : 0x70;
    sense[2] = 0x05;
    drive::mmc::StoreBigEndian32(&sense[3], std::uint32_t(frame));
    sense[7] = 10;
    sense[12] = 0x64;
    return sense;
}

// Descriptor-format sense, ILLEGAL MODE FOR THIS TRACK, with an information
// descriptor naming a frame in 64 bits: 20 bytes.
Bytes DescriptorSense(std::uint64_t frame, bool valid) {
    Bytes sense = {0x72, 0x05, 0x64, 0x00, 0, 0, 0, 12, 0x00, 0x0A, UBYTE(valid ? 0x80 : 0x00), 0};
    for (int shift = 56; shift >= 0; shift -= 8) sense.push_back(std::uint8_t(frame >> shift));
    return sense;
}

Bytes ValidFixed(std::uint64_t frame) { return FixedSense(frame, true); }
Bytes ValidDescriptor(std::uint64_t frame) { return DescriptorSense(frame, true); }

// The player over the scripted drive's tagged frames. Both read buffers first
// hold frames from elsewhere on the disc, so a frame played from a buffer the
// drive did not fill is heard as that other frame.
class RefusedRead : public PlayerFixture {
protected:
    static constexpr ULONG kElsewhere = 20000;
    static constexpr ULONG kStart = 2000;

    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_EQ(request_.Open(drive::DriveScripted::kName, TaggedDrive::kUnit), 0);
        ASSERT_NE(Start(Request()), nullptr);
        PlayUntilIdle(kElsewhere, 2 * kBlock);
        drive_.Forget();
        writesBefore_ = Writes();
        timelineBefore_ = Played().capture.Timeline().size();
    }

    IOStdReq* Request() { return request_.Std(); }
    Recording& Played() { return audio_.Opening(0); }
    std::size_t Writes() { return Played().capture.Requests().size(); }

    // Plays the range until the player is idle again.
    void PlayUntilIdle(ULONG start, ULONG frames) {
        Send(Request(), PLAYER_CMD_PLAY, start, start + frames);
        AwaitPlayerAtRest(Request());
        EXPECT_EQ(Status(Request()), 0);
        EXPECT_EQ(Position(Request()), kNoFrame);
    }

    // What has been heard since the set-up.
    std::vector<FrameRun> Heard() {
        auto timeline = Played().capture.Timeline();
        timeline.erase(timeline.begin(), timeline.begin() + std::ptrdiff_t(timelineBefore_));
        return FrameRuns(timeline);
    }
    std::size_t WritesSinceSetUp() { return Writes() - writesBefore_; }

    TaggedDrive drive_;
    drivetest::DeviceRequest request_;
    std::size_t writesBefore_ = 0;
    std::size_t timelineBefore_ = 0;
};

struct RefusalCase {
    const char* name;
    std::function<Bytes(std::uint64_t namedFrame)> sense;
    std::int64_t named;  // the frame the sense names, from the refused block's first
    ULONG framesSent;    // before the drive refuses
    ULONG heard;         // frames of the refused block heard; 0: the block is lost
    ULONG silent;        // then heard as silence: named, but not sent
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

enum class RefusedBlock { First, ReadAhead };

void PrintTo(RefusedBlock which, std::ostream* out) { *out << (which == RefusedBlock::First ? "first" : "read-ahead"); }

class RefusedReadCases : public RefusedRead,
                         public ::testing::WithParamInterface<std::tuple<RefusalCase, RefusedBlock>> {};

// The range is three blocks from kStart; the drive refuses either its first
// block or the block read ahead of it, whose block in hand is heard in full.
TEST_P(RefusedReadCases, HearTheFramesBeforeTheNamedOneOrLoseTheBlock) {
    const auto& [c, which] = GetParam();
    const ULONG refused = which == RefusedBlock::First ? kStart : kStart + kBlock;
    drive_.RefuseReadAt(refused, {c.framesSent, c.sense(std::uint64_t(refused + c.named))});
    const ULONG tagged = refused - kStart + c.heard;
    PlayUntilIdle(kStart, 3 * kBlock);

    std::vector<FrameRun> expected;
    if (tagged != 0) expected.push_back({kStart, tagged});
    if (c.silent != 0) expected.push_back({kSilence, c.silent});
    EXPECT_EQ(Heard(), expected);
    EXPECT_EQ(WritesSinceSetUp(), ChunksOf(tagged + c.silent));
    // Nothing is read after the refused block: a read-ahead at the range's
    // new end asks for no frames.
    const auto reads = drive_.ReadCds();
    const auto refusedRead =
        std::find_if(reads.begin(), reads.end(), [&](const auto& read) { return read.lba == refused; });
    ASSERT_NE(refusedRead, reads.end());
    for (auto later = refusedRead + 1; later != reads.end(); ++later) {
        EXPECT_EQ(later->frames, 0u) << "a read at " << later->lba;
    }
}

std::vector<RefusalCase> RefusalCases() {
    return {
        {"FixedSense", ValidFixed, kInside, kInside, kInside, 0},
        {"DescriptorSense", ValidDescriptor, kInside, kInside, kInside, 0},
        {"LastFrameOfTheBlock", ValidFixed, kLast, kLast, kLast, 0},
        {"UnreadableFrame",
         [](std::uint64_t frame) {
             Bytes sense = FixedSense(frame, true);
             sense[2] = 0x03;  // MEDIUM ERROR
             sense[12] = 0x11;
             return sense;
         },
         kInside, kInside, kInside, 0},
        {"FewerFramesSentThanNamed", ValidFixed, kInside, 30, 30, kInside - 30},
        {"FirstFrameOfTheBlock", ValidFixed, 0, 0, 0, 0},
        {"PastTheBlock", ValidFixed, std::int64_t(kBlock), kInside, 0, 0},
        {"BeforeTheBlock", ValidFixed, -1, kInside, 0, 0},
        {"InformationNotValid", [](std::uint64_t frame) { return FixedSense(frame, false); }, kInside, kInside, 0, 0},
        {"DescriptorInformationNotValid", [](std::uint64_t frame) { return DescriptorSense(frame, false); }, kInside,
         kInside, 0, 0},
        {"InformationBeyond32Bits", [](std::uint64_t frame) { return DescriptorSense(frame | 1ull << 32, true); },
         kInside, kInside, 0, 0},
        {"NoSense", [](std::uint64_t) { return Bytes{}; }, kInside, kInside, 0, 0},
        {"SenseEndsBeforeTheInformation",
         [](std::uint64_t frame) {
             Bytes sense = FixedSense(frame, true);
             sense.resize(6);
             return sense;
         },
         kInside, kInside, 0, 0},
    };
}

std::string CaseName(const ::testing::TestParamInfo<RefusedReadCases::ParamType>& row) {
    const bool readAhead = std::get<RefusedBlock>(row.param) == RefusedBlock::ReadAhead;
    return std::string(std::get<RefusalCase>(row.param).name) + (readAhead ? "InTheReadAhead" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedReadCases,
                         ::testing::Combine(::testing::ValuesIn(RefusalCases()),
                                            ::testing::Values(RefusedBlock::First, RefusedBlock::ReadAhead)),
                         CaseName);

// A device that fails a read without finishing its SCSI command leaves the
// record as it was: the sense of an earlier read is not this read's.
TEST_F(RefusedRead, SenseOfAnEarlierReadIsNotTakenForALaterOne) {
    drive_.RefuseReadAt(kStart + kInside, {0, ValidFixed(kStart + kInside)});
    PlayUntilIdle(kStart + kInside, 3 * kBlock);
    drive_.FailReadAt(kStart);
    PlayUntilIdle(kStart, 3 * kBlock);
    EXPECT_EQ(drive_.ReadCds().size(), 2u);
    EXPECT_EQ(WritesSinceSetUp(), 0u);
}

// The image drive over an audio track of two blocks and 40 frames, then a
// data track whose pregap holds data sectors.
class RefusedReadOnTheImageDrive : public PlayerFixture {
protected:
    static constexpr ULONG kUnit = 5;
    static constexpr ULONG kAudioFrames = 2 * kBlock + kInside;

    void SetUp() override {
        PlayerFixture::SetUp();
        discmaker::DiscRecipe recipe;
        recipe.tracks.push_back({.frames = kAudioFrames});
        recipe.tracks.push_back({.type = discmaker::TrackType::Mode1, .frames = 75, .pregapFrames = 150});
        const auto made = discmaker::MakeDisc(recipe, folder_ / "audio-then-data.cue");
        ASSERT_EQ(made.tracks.at(1).areaStart, kAudioFrames);
        ASSERT_FALSE(drive::InsertImage(kUnit, made.cueSheet).has_value());
        ASSERT_EQ(request_.Open(drive::DriveImage::kName, kUnit), 0);
        ASSERT_NE(Start(request_.Std()), nullptr);
    }

    drivetest::TempDirectory folder_;
    drivetest::DeviceRequest request_;
};

TEST_F(RefusedReadOnTheImageDrive, PlaysUpToTheDataTrack) {
    struct Case {
        const char* what;
        ULONG start;
    };
    for (const Case c : {Case{"refused read-ahead", kBlock}, Case{"refused first read", 2 * kBlock}}) {
        SCOPED_TRACE(c.what);
        // Both read buffers first hold frames from before the range.
        Send(request_.Std(), PLAYER_CMD_PLAY, 0, 2 * kBlock);
        AwaitPlayerAtRest(request_.Std());
        const std::size_t writes = audio_.Opening(0).capture.Requests().size();
        const std::size_t timelineBefore = audio_.Opening(0).capture.Timeline().size();

        Send(request_.Std(), PLAYER_CMD_PLAY, c.start, kAudioFrames + 200);
        AwaitPlayerAtRest(request_.Std());
        EXPECT_EQ(Status(request_.Std()), 0);
        EXPECT_EQ(Position(request_.Std()), kNoFrame);
        auto timeline = audio_.Opening(0).capture.Timeline();
        timeline.erase(timeline.begin(), timeline.begin() + std::ptrdiff_t(timelineBefore));
        EXPECT_EQ(FrameRuns(timeline), (std::vector<FrameRun>{{c.start, kAudioFrames - c.start}}));
        EXPECT_EQ(audio_.Opening(0).capture.Requests().size(), writes + ChunksOf(kAudioFrames - c.start));
    }
}

}  // namespace
}  // namespace tunavox::test
