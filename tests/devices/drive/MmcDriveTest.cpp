// The virtual MMC drive answers command blocks with data, status and sense
// as a real drive does.
#include "DriveTestSupport.h"

#include "system/devices/drive/ImageLoader.h"
#include "system/devices/drive/MmcDrive.h"
#include "tools/discmaker/DiscMaker.h"
#include "tools/discmaker/FrameTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using drive::MmcDrive;
using drive::ScsiResult;
using drive::mmc::SenseKey;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFrame = drive::kFrameBytes;

// Track 1 audio 0-99; track 2 audio, pregap 100-114, start 115; track 3 a
// Mode 1 data track 175-224; track 4 audio 225-264; lead-out 265.
discmaker::DiscRecipe StandardDisc() {
    // One audio recipe is changed and pushed repeatedly. push_back stores a copy, so later changes
    // do not reach earlier tracks, but a setting stays in force until it is reset: track 4
    // inherits copyPermitted = false from track 2 and needs its pregap set back to 0. The lengths
    // add up as 100 + 15 + 60 + 50 + 40 = 265.
    discmaker::DiscRecipe recipe;
    discmaker::TrackRecipe audio;
    audio.frames = 100;
    audio.copyPermitted = true;
    recipe.tracks.push_back(audio);
    audio.frames = 60;
    audio.pregapFrames = 15;
    audio.copyPermitted = false;
    recipe.tracks.push_back(audio);
    discmaker::TrackRecipe data;
    data.type = discmaker::TrackType::Mode1;
    data.frames = 50;
    recipe.tracks.push_back(data);
    audio.frames = 40;
    audio.pregapFrames = 0;
    recipe.tracks.push_back(audio);
    return recipe;
}

// Builds the 10-byte command: the MSF flag is bit 1 of byte 1, the format is in byte 2, the
// starting track in byte 6, and the allocation length in bytes 7 and 8, high byte first.
Bytes ReadTocCdb(bool msf, std::uint8_t format, std::uint8_t startingTrack, std::uint16_t allocation) {
    return {drive::mmc::kReadToc,          std::uint8_t(msf ? 0x02 : 0), format, 0, 0, 0, startingTrack,
            std::uint8_t(allocation >> 8), std::uint8_t(allocation),     0};
}

// Builds the 12-byte READ CD command. The expected sector type sits in bits 2 to 4 of byte 1, the
// address in bytes 2 to 5 and the frame count in bytes 6 to 8, so a count above 0xFFFFFF would
// lose its top byte. The defaults ask for CD-DA sectors, user data and no sub-channel; subChannel
// 1 selects raw P-W and 2 formatted Q.
Bytes ReadCdCdb(std::uint32_t lba, std::uint32_t frames, std::uint8_t sectorType = 1, std::uint8_t fields = 0x10,
                std::uint8_t subChannel = 0) {
    return {drive::mmc::kReadCd,
            std::uint8_t(sectorType << 2),
            std::uint8_t(lba >> 24),
            std::uint8_t(lba >> 16),
            std::uint8_t(lba >> 8),
            std::uint8_t(lba),
            std::uint8_t(frames >> 16),
            std::uint8_t(frames >> 8),
            std::uint8_t(frames),
            fields,
            subChannel,
            0};
}

// Byte 4 is the allocation length for REQUEST SENSE and the flags for START STOP UNIT and PREVENT
// ALLOW MEDIUM REMOVAL.
Bytes Cdb6(std::uint8_t operation, std::uint8_t byte4, std::uint8_t byte1 = 0) {
    return {operation, byte1, 0, 0, byte4, 0};
}

struct Sense {
    SenseKey key;
    std::uint8_t code;
    std::uint8_t qualifier;
};

// A refusal is still a delivered command: the transport succeeds and the status carries the
// failure.
void ExpectCheckCondition(const ScsiResult& result, Sense sense) {
    EXPECT_EQ(result.transport, drive::DeliveryOutcome::Delivered);
    EXPECT_EQ(result.status, SCSI_STATUS_CHECK_CONDITION);
    // Fatal, because the checks below read the sense bytes.
    ASSERT_EQ(result.senseLength, 18);
    // The mask drops the top bit, which marks the information field as valid, so both 0x70 and
    // 0xF0 pass. Tests that care about the failing address check the whole byte themselves.
    EXPECT_EQ(result.sense[0] & 0x7F, 0x70) << "current error, fixed format";
    EXPECT_EQ(result.Key(), sense.key);
    EXPECT_EQ(result.AdditionalSenseCode(), sense.code);
    EXPECT_EQ(result.AdditionalSenseQualifier(), sense.qualifier);
}

// The key, code and qualifier triples the tests share: medium not present, address out of range,
// invalid field in the command block, and illegal mode for this track.
constexpr Sense kNotReady{SenseKey::NotReady, 0x3A, 0x00};
constexpr Sense kOutOfRange{SenseKey::IllegalRequest, 0x21, 0x00};
constexpr Sense kInvalidField{SenseKey::IllegalRequest, 0x24, 0x00};
constexpr Sense kIllegalMode{SenseKey::IllegalRequest, 0x64, 0x00};

// gtest builds a new fixture for each test, so an ejected disc, a locked tray or scripted faults
// do not carry over into the next one.
class MmcDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        made_ = discmaker::MakeDisc(StandardDisc(), folder_ / "disc.cue");
        disc_ = std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(made_.cueSheet));
        drive_.InsertDisc(disc_);
    }

    // The size of data is the host's buffer size, which limits a transfer in addition to the
    // length in the command.
    ScsiResult Run(const Bytes& cdb, Bytes& data) { return drive_.Execute(cdb, data); }
    // For commands that move no data; the buffer handed over is empty.
    ScsiResult Run(const Bytes& cdb) {
        Bytes none;
        return drive_.Execute(cdb, none);
    }

    // Declared first and therefore destroyed last: the folder with the image files is removed
    // after the drive and the disc are gone.
    drivetest::TempDirectory folder_;
    discmaker::MadeDisc made_;
    std::shared_ptr<const drive::DiscImage> disc_;
    MmcDrive drive_;
};

// The READ TOC reply a drive gives for the planned disc.
Bytes ExpectedToc(const discmaker::MadeDisc& disc, bool msf, std::uint8_t startingTrack) {
    // The reply starts with a 4-byte header, filled in last because its length depends on how many
    // 8-byte descriptors are added.
    Bytes reply(4);
    auto add = [&](std::uint8_t number, std::uint8_t control, std::uint32_t lba) {
        // MSF addresses start 150 frames, or two seconds, before LBA 0. Track 3 at LBA 175 becomes
        // 325 frames, which is 00:04:25.
        const std::uint32_t frames = lba + 150;
        const Bytes address =
            msf ? Bytes{0, std::uint8_t(frames / 4500), std::uint8_t(frames / 75 % 60), std::uint8_t(frames % 75)}
                : Bytes{std::uint8_t(lba >> 24), std::uint8_t(lba >> 16), std::uint8_t(lba >> 8), std::uint8_t(lba)};
        // The second byte holds ADR 1 in its high half and the track's control bits in the low
        // half, so a copy-permitted audio track reads 0x12.
        reply.insert(reply.end(), {0, std::uint8_t(0x10 | control), number, 0});
        reply.insert(reply.end(), address.begin(), address.end());
    };
    for (const auto& track : disc.tracks) {
        // A starting track of 0 lists the whole disc, N lists the tracks from N on, and 0xAA
        // leaves the lead-out alone.
        if (startingTrack != 0xAA && track.number >= startingTrack) add(track.number, track.control, track.start);
    }
    // The lead-out is added for each starting track, under number 0xAA and with the last track's
    // control bits.
    add(0xAA, disc.tracks.back().control, disc.leadOut);
    // The length field does not count its own two bytes: four tracks and the lead-out make 4 + 5 *
    // 8 = 44 bytes, announced as 42.
    reply[0] = std::uint8_t((reply.size() - 2) >> 8);
    reply[1] = std::uint8_t(reply.size() - 2);
    // First and last track describe the disc, not the reply, and stay the same when the starting
    // track skips descriptors.
    reply[2] = disc.tracks.front().number;
    reply[3] = disc.tracks.back().number;
    return reply;
}

TEST_F(MmcDriveTest, ReadTocFormatZeroInLbaAndMsfForm) {
    struct Case {
        bool msf;
        std::uint8_t startingTrack;
    };
    for (const Case c :
         {Case{false, 0}, Case{true, 0}, Case{false, 1}, Case{false, 3}, Case{true, 4}, Case{false, 0xAA}}) {
        SCOPED_TRACE(testing::Message() << "msf " << c.msf << ", starting track " << int(c.startingTrack));
        Bytes reply(804, 0xEE);
        const ScsiResult result = Run(ReadTocCdb(c.msf, 0, c.startingTrack, 804), reply);
        const Bytes expected = ExpectedToc(made_, c.msf, c.startingTrack);
        ASSERT_EQ(result.status, SCSI_STATUS_GOOD);
        // Fatal, since the comparison below cuts the reply to this length.
        ASSERT_EQ(result.actual, expected.size());
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + long(expected.size())), expected);
    }
}

TEST_F(MmcDriveTest, ReadTocStopsAtTheAllocationLength) {
    Bytes reply(804, 0xEE);
    const ScsiResult result = Run(ReadTocCdb(false, 0, 0, 12), reply);
    EXPECT_EQ(result.status, SCSI_STATUS_GOOD);
    EXPECT_EQ(result.actual, 12u);
    EXPECT_EQ(reply[1], 2 + 8 * 5) << "the length field still announces the whole table";
    EXPECT_EQ(reply[12], 0xEE);

    Bytes small(6, 0xEE);
    // The allocation length and the buffer each limit the transfer, and the smaller one wins.
    EXPECT_EQ(Run(ReadTocCdb(false, 0, 0, 804), small).actual, 6u) << "nor more than the buffer holds";
}

TEST_F(MmcDriveTest, ReadTocSessionFormatAndRefusals) {
    Bytes reply(804);
    const ScsiResult session = Run(ReadTocCdb(false, 1, 0, 804), reply);
    EXPECT_EQ(session.actual, 12u);
    // Ten bytes follow the length field: first and last session are both 1, and the single
    // descriptor names track 1, with ADR 1 and control 0x2, at address 0.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 12), (Bytes{0, 10, 1, 1, 0, 0x12, 1, 0, 0, 0, 0, 0}));

    ExpectCheckCondition(Run(ReadTocCdb(false, 0, 5, 804), reply), kInvalidField);  // past the last track
    ExpectCheckCondition(Run(ReadTocCdb(false, 2, 0, 804), reply), kInvalidField);  // full TOC: not modelled
}

TEST(MmcDriveFirstTrack, HeaderCarriesTheDiscsTrackNumbers) {
    MmcDrive drive;
    drive.InsertDisc(
        std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(drivetest::DiscsDir() / "libcdio/cdda_4_5.cue")));
    Bytes reply(804);
    ASSERT_EQ(drive.Execute(ReadTocCdb(false, 0, 0, 804), reply).actual, 28u);
    // The header carries tracks 4 and 5 as first and last. Track 5 lies at 150, and the lead-out's
    // final bytes 1, 46 are 256 + 46 = 302.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 28), (Bytes{0, 26, 4, 5, 0, 0x12, 4, 0,    0,    0, 0, 0, 0, 0x12,
                                                               5, 0,  0, 0, 0, 150,  0, 0x12, 0xAA, 0, 0, 0, 1, 46}));
}

TEST_F(MmcDriveTest, ReadCdDeliversTheFramesOfItsAddresses) {
    Bytes data(30 * kFrame, 0xEE);
    const ScsiResult result = Run(ReadCdCdb(95, 30), data);  // end of track 1, pregap, start of track 2
    ASSERT_EQ(result.status, SCSI_STATUS_GOOD);
    EXPECT_EQ(result.actual, 30 * kFrame);
    // The 30 frames from 95 on split into 5 tagged frames of track 1, 15 silent pregap frames at
    // 100 to 114, and 10 frames of track 2. The second tag check therefore starts at byte 20 *
    // kFrame with address 115.
    const auto track1 = discmaker::VerifyTaggedBytes(std::span(data).first(5 * kFrame), 95);
    EXPECT_FALSE(track1) << track1->Describe();
    EXPECT_TRUE(std::all_of(data.begin() + 5 * kFrame, data.begin() + 20 * kFrame, [](auto b) { return b == 0; }));
    const auto track2 = discmaker::VerifyTaggedBytes(std::span(data).subspan(20 * kFrame), 115);
    EXPECT_FALSE(track2) << track2->Describe();
}

TEST_F(MmcDriveTest, ReadCdIntoABufferEndingInsideAFrame) {
    // The command asks for three frames but the buffer holds two and 100 bytes. The transfer ends
    // at the buffer's last byte with good status, and the partial frame goes through the tag check
    // too.
    Bytes data(2 * kFrame + 100, 0xEE);
    const ScsiResult result = Run(ReadCdCdb(10, 3), data);
    EXPECT_EQ(result.status, SCSI_STATUS_GOOD);
    EXPECT_EQ(result.actual, data.size());
    const auto mismatch = discmaker::VerifyTaggedBytes(data, 10);
    EXPECT_FALSE(mismatch) << mismatch->Describe();
}

// An empty refusal means good status. A refusal without refusedAt is one for which the sense must
// mark its information field invalid, as when the request itself is unacceptable and no frame is
// to blame.
struct ReadCdCase {
    const char* name;
    std::uint32_t lba;
    std::uint32_t frames;
    std::uint8_t sectorType;
    std::uint8_t fields;
    std::uint8_t subChannel;
    std::optional<Sense> refusal;            // none: GOOD
    std::optional<std::uint32_t> refusedAt;  // the refusal's INFORMATION: the first frame not read
    std::uint32_t bytes;                     // moved, before a refusal too
};

// Joins the fixture's standard disc with the parameter table, so the addresses in the cases are
// those of StandardDisc.
class MmcReadCd : public MmcDriveTest, public ::testing::WithParamInterface<ReadCdCase> {};

// A refused read moves the frames before the first one it refuses, and its
// sense names that frame.
TEST_P(MmcReadCd, AnswersAsADriveDoes) {
    const ReadCdCase& c = GetParam();
    // Four frames are the longest read in the table. A case with a larger bytes value would make
    // first() below run past the buffer.
    Bytes data(4 * kFrame);
    const ScsiResult result = Run(ReadCdCdb(c.lba, c.frames, c.sectorType, c.fields, c.subChannel), data);
    if (c.refusal) {
        ExpectCheckCondition(result, *c.refusal);
    } else {
        EXPECT_EQ(result.status, SCSI_STATUS_GOOD);
    }
    EXPECT_EQ(result.actual, c.bytes);
    if (c.refusedAt) {
        EXPECT_EQ(result.sense[0], 0xF0) << "information field valid";
        // The information field is bytes 3 to 6 of the sense data, high byte first.
        EXPECT_EQ(drive::mmc::LoadBigEndian32(&result.sense[3]), *c.refusedAt);
    } else if (c.refusal) {
        EXPECT_EQ(result.sense[0], 0x70) << "no information";
    }
    // The bytes moved before a refusal are checked as well, so a drive that reported the right
    // count but delivered other frames would fail.
    const auto mismatch = discmaker::VerifyTaggedBytes(std::span(data).first(c.bytes), c.lba);
    EXPECT_FALSE(mismatch) << mismatch->Describe();
}

// A read of no frames succeeds even past the lead-out. AddressWrapsAround guards the range check:
// 0xFFFFFFFF + 2 is 1 in 32 bits, so comparing only the end with the lead-out would accept it.
// IntoTheDataTrack covers 172 to 175 and moves the three frames before 175. Asking for headers
// adds no bytes on audio, and selecting no field at all moves nothing yet succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, MmcReadCd,
    ::testing::Values(ReadCdCase{"NothingToRead", 10, 0, 1, 0x10, 0, std::nullopt, std::nullopt, 0},
                      ReadCdCase{"NothingAtTheLeadOut", 265, 0, 1, 0x10, 0, std::nullopt, std::nullopt, 0},
                      ReadCdCase{"NothingPastTheLeadOut", 5000, 0, 1, 0x10, 0, std::nullopt, std::nullopt, 0},
                      ReadCdCase{"LastFrame", 264, 1, 1, 0x10, 0, std::nullopt, std::nullopt, kFrame},
                      ReadCdCase{"OverTheLeadOut", 264, 2, 1, 0x10, 0, kOutOfRange, 265, kFrame},
                      ReadCdCase{"AtTheLeadOut", 265, 1, 1, 0x10, 0, kOutOfRange, 265, 0},
                      ReadCdCase{"AddressWrapsAround", 0xFFFFFFFF, 2, 1, 0x10, 0, kOutOfRange, 0xFFFFFFFF, 0},
                      ReadCdCase{"DataTrack", 180, 1, 1, 0x10, 0, kIllegalMode, 180, 0},
                      ReadCdCase{"LastFrameBeforeTheDataTrack", 174, 1, 1, 0x10, 0, std::nullopt, std::nullopt, kFrame},
                      ReadCdCase{"IntoTheDataTrack", 172, 4, 1, 0x10, 0, kIllegalMode, 175, 3 * kFrame},
                      ReadCdCase{"AnySectorTypeIntoTheDataTrack", 173, 3, 0, 0x10, 0, kIllegalMode, 175, 2 * kFrame},
                      ReadCdCase{"AnySectorTypeOnAudio", 0, 2, 0, 0x10, 0, std::nullopt, std::nullopt, 2 * kFrame},
                      ReadCdCase{"Mode1ExpectedOnAudio", 0, 2, 2, 0x10, 0, kIllegalMode, 0, 0},
                      ReadCdCase{"HeadersAskedOfAudio", 0, 2, 1, 0xF8, 0, std::nullopt, std::nullopt, 2 * kFrame},
                      ReadCdCase{"NoFieldsAsked", 0, 2, 1, 0x00, 0, std::nullopt, std::nullopt, 0},
                      ReadCdCase{"C2ErrorPointers", 0, 2, 1, 0x12, 0, kInvalidField, std::nullopt, 0},
                      ReadCdCase{"RwSubChannel", 0, 2, 1, 0x10, 4, kInvalidField, std::nullopt, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Discs made by others, read as CD-DA up to their first sector that is not
// audio: the data track's pregap of data sectors on the cdrdao sheet, the
// data track itself on the CD-Extra sheet, whose track 2 has no pregap.
struct SharedDiscReadCase {
    const char* name;
    const char* image;
    std::uint32_t lba;
    std::uint32_t frames;
    std::optional<std::uint32_t> refusedAt;
    // For a refused read this is refusedAt minus lba: 4500 - 4400 = 100.
    std::uint32_t framesMoved;
};

// gtest calls this to show the parameter; without it the struct would be printed as raw bytes.
void PrintTo(const SharedDiscReadCase& c, std::ostream* out) { *out << c.name; }

class MmcReadCdSharedDiscs : public ::testing::TestWithParam<SharedDiscReadCase> {};

TEST_P(MmcReadCdSharedDiscs, StopAtTheFirstFrameThatIsNotAudio) {
    const SharedDiscReadCase& c = GetParam();
    // The disc is kept beside the drive because these images carry no frame tags: the expected
    // bytes are read straight from the same DiscImage.
    const auto disc = std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(drivetest::DiscsDir() / c.image));
    MmcDrive drive;
    drive.InsertDisc(disc);
    Bytes data(std::size_t(c.frames) * kFrame, 0xEE);
    const ScsiResult result = drive.Execute(ReadCdCdb(c.lba, c.frames), data);
    ASSERT_EQ(result.actual, c.framesMoved * kFrame);
    Bytes frames(result.actual);
    // When the first frame is already refused, framesMoved is 0, and ReadFrames must accept an
    // empty range.
    ASSERT_TRUE(disc->ReadFrames(c.lba, c.framesMoved, frames));
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), data.begin())) << "the disc's frames before the refused one";
    if (c.refusedAt) {
        ExpectCheckCondition(result, kIllegalMode);
        EXPECT_EQ(result.sense[0], 0xF0) << "information field valid";
        EXPECT_EQ(drive::mmc::LoadBigEndian32(&result.sense[3]), *c.refusedAt);
    } else {
        EXPECT_EQ(result.status, SCSI_STATUS_GOOD);
    }
    // The buffer was filled with 0xEE, so one byte written beyond the reported count shows up
    // here.
    EXPECT_TRUE(std::all_of(data.begin() + std::ptrdiff_t(result.actual), data.end(), [](auto b) { return b == 0xEE; }))
        << "nothing moved past the refused frame";
}

// On data3.toc track 2 starts at 4650, but its pregap begins at 4500, and that is where the audio
// ends. On cd-extra.cue the data track starts at 150 without a pregap, so reading 60 frames from
// 100 moves 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, MmcReadCdSharedDiscs,
    ::testing::Values(SharedDiscReadCase{"AudioBeforeTheDataPregap", "cdrdao/data3.toc", 4350, 150, std::nullopt, 150},
                      SharedDiscReadCase{"IntoTheDataPregap", "cdrdao/data3.toc", 4400, 150, 4500, 100},
                      SharedDiscReadCase{"AtTheDataPregap", "cdrdao/data3.toc", 4500, 1, 4500, 0},
                      SharedDiscReadCase{"CdExtraAudioTrack", "libcdio-paranoia/cd-extra.cue", 0, 150, std::nullopt,
                                         150},
                      SharedDiscReadCase{"CdExtraIntoTheDataTrack", "libcdio-paranoia/cd-extra.cue", 100, 60, 150, 50}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The 0x40 in byte 2 is the SUBQ bit that asks for the Q data; format goes in byte 3, the track in
// byte 6 and the allocation length in bytes 7 and 8. The default of 24 bytes is the full size of a
// catalog or ISRC reply.
Bytes ReadSubChannelCdb(std::uint8_t format, std::uint8_t track = 0, std::uint8_t subQ = 0x40,
                        std::uint16_t allocation = 24) {
    return {drive::mmc::kReadSubChannel, 0, subQ, format, 0, 0, track, std::uint8_t(allocation >> 8),
            std::uint8_t(allocation),    0};
}

// The catalog number and ISRCs of the sheets, as READ SUB-CHANNEL returns
// them. cdrdao show-toc prints the same values for these sheets; cd-info
// prints the catalog of cdda.cue as 0000010271955.
struct CodeCase {
    const char* name;
    const char* image;
    std::uint8_t format;  // 2 catalog, 3 ISRC
    std::uint8_t track;
    const char* code;  // null: the valid bit is clear
    // Byte 5 of an ISRC reply: ADR 3 in the high half, the track's control bits in the low half.
    // It is not compared for catalog requests.
    std::uint8_t adrControl = 0;
};

void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

class MmcReadSubChannel : public ::testing::TestWithParam<CodeCase> {};

TEST_P(MmcReadSubChannel, AnswersTheImagesCodes) {
    const CodeCase& c = GetParam();
    MmcDrive drive;
    drive.InsertDisc(std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(drivetest::DiscsDir() / c.image)));
    Bytes reply(32, 0xEE);
    const ScsiResult result = drive.Execute(ReadSubChannelCdb(c.format, c.track), reply);
    ASSERT_EQ(result.status, SCSI_STATUS_GOOD);
    ASSERT_EQ(result.actual, 24u);
    // The buffer is 8 bytes longer than the allocation length, so index 24 is the first byte that
    // must stay untouched.
    EXPECT_EQ(reply[32 - 8], 0xEE) << "no more than the allocation length";
    // The length field counts what follows the 4-byte header, 24 - 4 = 20, and the next byte
    // repeats the requested format.
    EXPECT_EQ(Bytes(reply.begin() + 2, reply.begin() + 5), (Bytes{0, 20, c.format}));
    // A catalog number has 13 digits and an ISRC 12 characters; both start at byte 9, right after
    // the valid flag.
    const std::size_t length = c.format == 2 ? 13 : 12;
    if (c.code != nullptr) {
        EXPECT_EQ(reply[8], 0x80) << "MCVAL / TCVAL set";
        EXPECT_EQ(std::string(reply.begin() + 9, reply.begin() + 9 + std::ptrdiff_t(length)), c.code);
    } else {
        EXPECT_EQ(reply[8], 0x00) << "MCVAL / TCVAL clear";
        // A missing code is not an error: the command succeeds and the code's bytes read as zeros.
        EXPECT_TRUE(std::all_of(reply.begin() + 9, reply.begin() + 22, [](auto b) { return b == 0; }));
    }
    if (c.format == 3) {
        EXPECT_EQ(reply[5], c.adrControl);
        EXPECT_EQ(reply[6], c.track);
    }
}

// Tracks are requested by the number on the disc, not by position: cdda_4_5.cue has two tracks and
// answers for track 5. The control half of the expected byte follows the track, 0x2 where copying
// is permitted and 0 elsewhere.
INSTANTIATE_TEST_SUITE_P(Cases, MmcReadSubChannel,
                         ::testing::Values(CodeCase{"CueCatalog", "libcdio/cdda.cue", 2, 0, "0000010271955"},
                                           CodeCase{"CueCatalogOfCodes", "codes/codes.cue", 2, 0, "0075678127724"},
                                           CodeCase{"CueWithoutCatalog", "libcdio/cdda_4_5.cue", 2, 0, nullptr},
                                           CodeCase{"CueIsrcOfTrack1", "codes/codes.cue", 3, 1, "GBAFL0700213", 0x30},
                                           CodeCase{"CueTrackWithoutIsrc", "codes/codes.cue", 3, 2, nullptr, 0x30},
                                           CodeCase{"CueIsrcOfTrack3", "codes/codes.cue", 3, 3, "XYBLG1101234", 0x30},
                                           CodeCase{"CueCopyPermittedTrack", "libcdio/cdda.cue", 3, 1, nullptr, 0x32},
                                           CodeCase{"CueFirstTrackNumberedFour", "libcdio/cdda_4_5.cue", 3, 5, nullptr,
                                                    0x32},
                                           CodeCase{"TocCatalog", "cdrdao/t5.toc", 2, 0, "1234567890123"},
                                           CodeCase{"TocCatalogOfCodes", "codes/codes.toc", 2, 0, "0602517818866"},
                                           CodeCase{"TocWithoutCatalog", "cdrdao/t6.toc", 2, 0, nullptr},
                                           CodeCase{"TocIsrc", "cdrdao/t6.toc", 3, 1, "DEMUA9800001", 0x30},
                                           CodeCase{"TocIsrcOfTrack3", "codes/codes.toc", 3, 3, "XYBLG1101234", 0x30},
                                           CodeCase{"TocTrackWithoutIsrc", "codes/codes.toc", 3, 2, nullptr, 0x30}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MmcDriveTest, ReadSubChannelRefusesWhatItCannotAnswer) {
    struct Case {
        const char* name;
        Bytes cdb;
    };
    // The standard disc has tracks 1 to 4, so 5 is the first number past the end, and the check
    // after the loop shows that 4 is still accepted.
    const Case cases[] = {
        {"no SUBQ bit", ReadSubChannelCdb(2, 0, 0x00)},   {"current position", ReadSubChannelCdb(1)},
        {"unknown format", ReadSubChannelCdb(0x0F)},      {"track 0", ReadSubChannelCdb(3, 0)},
        {"track past the last", ReadSubChannelCdb(3, 5)}, {"lead-out", ReadSubChannelCdb(3, 0xAA)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes reply(24, 0xEE);
        const ScsiResult result = Run(c.cdb, reply);
        ExpectCheckCondition(result, kInvalidField);
        EXPECT_EQ(result.actual, 0u);
    }
    Bytes reply(24);
    EXPECT_EQ(Run(ReadSubChannelCdb(3, 4), reply).status, SCSI_STATUS_GOOD) << "the last track";
    Bytes header(6, 0xEE);
    // An allocation length of 4 cuts the reply to its header without turning it into an error.
    EXPECT_EQ(Run(ReadSubChannelCdb(2, 0, 0x40, 4), header).actual, 4u) << "the allocation length holds";
    // The same command that has just succeeded now fails for want of a disc, with the medium error
    // taking the place of an answer.
    drive_.RemoveDisc();
    ExpectCheckCondition(Run(ReadSubChannelCdb(2), reply), kNotReady);
}

// Whether the 96 bits of a Q frame, the last 16 inverted, divide by
// x^16 + x^12 + x^5 + 1 without remainder.
bool QCrcHolds(const Bytes& q) {
    // Divides bit by bit, high bit first, as on paper: each step shifts in one bit and subtracts
    // the polynomial when the remainder reaches 17 bits. The argument must hold at least 12 bytes.
    std::uint32_t remainder = 0;
    for (std::size_t bit = 0; bit < 96; ++bit) {
        // Bits 80 to 95 are the stored CRC, which a disc carries inverted. Flipping them back
        // makes a correct frame leave no remainder.
        const bool inverted = bit >= 80;
        const std::uint32_t next = ((q[bit / 8] >> (7 - bit % 8)) & 1) ^ (inverted ? 1 : 0);
        remainder = (remainder << 1) | next;
        // 0x11021 includes the x^16 term, so the XOR also clears bit 16 and the remainder stays
        // within 16 bits.
        if ((remainder & 0x10000) != 0) remainder ^= 0x11021;
    }
    return remainder == 0;
}

// The Q bits of raw P-W bytes: bit 6 of every byte, MSB first.
Bytes QOfRaw(std::span<const std::uint8_t> raw) {
    Bytes q(12);
    for (std::size_t i = 0; i < 96; ++i) {
        // Eight raw bytes make one Q byte: raw byte 0 gives bit 7 of q[0], and raw byte 9 gives
        // bit 6 of q[1]. The input must hold 96 bytes.
        if ((raw[i] & 0x40) != 0) q[i / 8] |= std::uint8_t(0x80 >> (i % 8));
    }
    return q;
}

// The Q frame at an address, read formatted and raw; bytes 0-9 as worked
// out by hand (BCD times, LBA 0 is 00:02:00), the CRC checked apart.
struct QCase {
    const char* name;
    const char* image;
    std::uint32_t lba;
    Bytes content;  // bytes 0-9
};

void PrintTo(const QCase& c, std::ostream* out) { *out << c.name; }

class MmcReadCdQ : public ::testing::TestWithParam<QCase> {};

TEST_P(MmcReadCdQ, FormattedAndRaw) {
    const QCase& c = GetParam();
    MmcDrive drive;
    drive.InsertDisc(std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(drivetest::DiscsDir() / c.image)));
    Bytes formatted(20, 0xEE);
    // With no main-channel field selected the reply is the sub-channel alone, 16 bytes a frame for
    // formatted Q and 96 for raw P-W.
    ASSERT_EQ(drive.Execute(ReadCdCdb(c.lba, 1, 1, 0x00, 2), formatted).actual, 16u);
    EXPECT_EQ(Bytes(formatted.begin(), formatted.begin() + 10), c.content);
    EXPECT_TRUE(QCrcHolds(Bytes(formatted.begin(), formatted.begin() + 12)));
    // Four zero bytes pad the 12 Q bytes to 16, and the rest of the buffer stays untouched.
    EXPECT_EQ(Bytes(formatted.begin() + 12, formatted.end()), (Bytes{0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
    Bytes raw(96);
    ASSERT_EQ(drive.Execute(ReadCdCdb(c.lba, 1, 1, 0x00, 1), raw).actual, 96u);
    // Both forms must agree in all 12 bytes, CRC included.
    EXPECT_EQ(QOfRaw(raw), Bytes(formatted.begin(), formatted.begin() + 12));
}

// PregapCountsDown: LBA 223 is two frames before track 2's start at 225, so the index is 00 and
// the relative time 00:00:02; the absolute time is 223 + 150 = 373 frames, or 00:04:73. Catalog
// and ISRC frames keep just the frame part of the absolute time in byte 9: 0x10 at LBA 10. An
// ISRC's first five characters take six bits each, so GBAFL becomes 5d 24 56 70, and the digits
// follow in BCD.
INSTANTIATE_TEST_SUITE_P(
    Cases, MmcReadCdQ,
    ::testing::Values(
        QCase{"Track1Start", "codes/codes.cue", 0, {0x01, 0x01, 0x01, 0, 0, 0, 0, 0x00, 0x02, 0x00}},
        QCase{"Catalog", "codes/codes.cue", 10, {0x02, 0x00, 0x75, 0x67, 0x81, 0x27, 0x72, 0x40, 0x00, 0x10}},
        QCase{"IsrcOfTrack1", "codes/codes.cue", 60, {0x03, 0x5d, 0x24, 0x56, 0x70, 0x07, 0x00, 0x21, 0x30, 0x60}},
        QCase{"Track2HasNoIsrc", "codes/codes.cue", 160, {0x01, 0x02, 0x01, 0x00, 0x01, 0x10, 0, 0x00, 0x04, 0x10}},
        QCase{"IsrcOfTrack3", "codes/codes.cue", 260, {0x03, 0xa2, 0x94, 0x9c, 0x5c, 0x11, 0x01, 0x23, 0x40, 0x35}},
        QCase{"PregapCountsDown", "libcdio/p1.cue", 223, {0x21, 0x02, 0x00, 0x00, 0x00, 0x02, 0, 0x00, 0x04, 0x73}},
        QCase{"HiddenAudioBeforeTrack1",
              "libcdio-paranoia/hidden-track.cue",
              148,
              {0x21, 0x01, 0x00, 0x00, 0x00, 0x02, 0, 0x00, 0x03, 0x73}},
        QCase{"CatalogOnACopyPermittedTrack",
              "libcdio/cdda.cue",
              110,
              {0x22, 0x00, 0x00, 0x01, 0x02, 0x71, 0x95, 0x50, 0x00, 0x35}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// User data and formatted Q side by side: each frame's 2352 bytes, then its 16.
TEST_F(MmcDriveTest, ReadCdPutsTheSubChannelAfterEachFrame) {
    constexpr std::size_t kRecord = kFrame + 16;
    Bytes data(3 * kRecord + 100, 0xEE);
    const ScsiResult result = Run(ReadCdCdb(98, 3, 1, 0x10, 2), data);
    ASSERT_EQ(result.status, SCSI_STATUS_GOOD);
    ASSERT_EQ(result.actual, 3 * kRecord);
    EXPECT_EQ(data[3 * kRecord], 0xEE);
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << 98 + i);
        const auto record = std::span(data).subspan(i * kRecord, kRecord);
        // Frames 98 and 99 are tagged audio of track 1. Frame 100 opens track 2's pregap and is
        // silent, so it has no tag to verify.
        if (98 + i < 100) {
            const auto mismatch = discmaker::VerifyTaggedBytes(record.first(kFrame), 98 + i);
            EXPECT_FALSE(mismatch) << mismatch->Describe();
        }
        Bytes q(16);
        // Reading the Q of one address alone must give the same 16 bytes as reading it inside a
        // longer transfer.
        ASSERT_EQ(Run(ReadCdCdb(98 + i, 1, 1, 0x00, 2), q).actual, 16u);
        EXPECT_TRUE(std::equal(q.begin(), q.end(), record.begin() + kFrame));
        EXPECT_TRUE(QCrcHolds(Bytes(q.begin(), q.begin() + 12)));
    }
    // The buffer holds one whole record of 2448 bytes and the first 20 bytes of the second, so the
    // transfer ends inside user data.
    Bytes cut(kFrame + 96 + 20);  // raw P-W: records of 2448 bytes
    EXPECT_EQ(Run(ReadCdCdb(0, 2, 1, 0x10, 1), cut).actual, cut.size()) << "stops at the buffer's end";
}

// A catalog frame comes within every 100 frames, and each frame's CRC holds.
TEST(MmcReadCdQ, CatalogWithinEveryHundredFrames) {
    MmcDrive drive;
    drive.InsertDisc(
        std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(drivetest::DiscsDir() / "codes/codes.cue")));
    Bytes q(302 * 16);
    ASSERT_EQ(drive.Execute(ReadCdCdb(0, 302, 1, 0x00, 2), q).actual, q.size());
    std::optional<std::uint32_t> last;
    for (std::uint32_t lba = 0; lba < 302; ++lba) {
        const Bytes frame(q.begin() + lba * 16, q.begin() + lba * 16 + 12);
        ASSERT_TRUE(QCrcHolds(frame)) << "frame " << lba;
        // The low half of byte 0 is ADR, where 2 marks a catalog frame; position and ISRC frames
        // are skipped.
        if ((frame[0] & 0x0F) != 2) continue;
        // Before the first catalog frame is found the distance is measured from 0, so the opening
        // stretch is bound by the same limit.
        EXPECT_LE(lba - last.value_or(0), 100u) << "frame " << lba;
        last = lba;
    }
    // The loop measures gaps that a later catalog frame closes. This covers the tail: the last one
    // must lie within 100 frames of the end at 302.
    EXPECT_GE(last.value_or(0), 202u);
}

TEST_F(MmcDriveTest, InquiryGivesStandardDataAndVendorBytes) {
    drive_.RemoveDisc();  // a drive answers INQUIRY without a disc
    Bytes data(96, 0xEE);
    ScsiResult result = Run({drive::mmc::kInquiry, 0, 0, 0, 96, 0}, data);
    ASSERT_EQ(result.status, SCSI_STATUS_GOOD);
    ASSERT_EQ(result.actual, 56u);
    EXPECT_EQ(data[0], 0x05) << "CD/DVD device";
    EXPECT_EQ(data[1], 0x80) << "removable";
    // The additional length counts the bytes after byte 4, so 56 bytes are announced as 51.
    EXPECT_EQ(data[4], 56 - 5) << "additional length";
    EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 16), "TUNAVOX ");
    EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 32), "IMAGE DRIVE     ");
    EXPECT_TRUE(std::all_of(data.begin() + 36, data.begin() + 56, [](auto b) { return b >= 0x20 && b < 0x7F; }));
    EXPECT_EQ(data[56], 0xEE);

    EXPECT_EQ(Run({drive::mmc::kInquiry, 0, 0, 0, 36, 0}, data).actual, 36u);
    // Bit 0 of byte 1 asks for a vital product data page instead of the standard reply, and the
    // drive refuses it.
    ExpectCheckCondition(Run({drive::mmc::kInquiry, 1, 0x80, 0, 96, 0}, data), kInvalidField);
}

TEST_F(MmcDriveTest, EjectTakesTheDiscAway) {
    EXPECT_EQ(Run(Cdb6(drive::mmc::kTestUnitReady, 0)).status, SCSI_STATUS_GOOD);
    // In byte 4 bit 1 moves the tray and bit 0 starts the disc: 0x02 ejects, 0x03 loads and 0x01
    // only spins up.
    EXPECT_EQ(Run(Cdb6(drive::mmc::kStartStopUnit, 0x02)).status, SCSI_STATUS_GOOD);
    Bytes data(4 * kFrame);
    ExpectCheckCondition(Run(Cdb6(drive::mmc::kTestUnitReady, 0)), kNotReady);
    ExpectCheckCondition(Run(ReadTocCdb(false, 0, 0, 804), data), kNotReady);
    ExpectCheckCondition(Run(ReadCdCdb(0, 1), data), kNotReady);
    // A read of no frames succeeds with a disc loaded, at any address, but the check for a disc
    // comes first.
    ExpectCheckCondition(Run(ReadCdCdb(0, 0), data), kNotReady);
    EXPECT_EQ(Run(Cdb6(drive::mmc::kStartStopUnit, 0x03)).status, SCSI_STATUS_GOOD) << "loading an empty tray";
    ExpectCheckCondition(Run(Cdb6(drive::mmc::kStartStopUnit, 0x01)), kNotReady);  // spin up: nothing there
    EXPECT_FALSE(drive_.HasDisc());
}

TEST_F(MmcDriveTest, LockedTrayRefusesToEject) {
    EXPECT_EQ(Run(Cdb6(drive::mmc::kPreventAllowMediumRemoval, 1)).status, SCSI_STATUS_GOOD);
    // The sense says that medium removal is prevented. The refused eject must leave the disc in
    // place, and the same command works once the lock is lifted.
    ExpectCheckCondition(Run(Cdb6(drive::mmc::kStartStopUnit, 0x02)), {SenseKey::IllegalRequest, 0x53, 0x02});
    EXPECT_TRUE(drive_.HasDisc());
    EXPECT_EQ(Run(Cdb6(drive::mmc::kPreventAllowMediumRemoval, 0)).status, SCSI_STATUS_GOOD);
    EXPECT_EQ(Run(Cdb6(drive::mmc::kStartStopUnit, 0x02)).status, SCSI_STATUS_GOOD);
    EXPECT_FALSE(drive_.HasDisc());
}

TEST_F(MmcDriveTest, UnknownAndShortCommandsAreRefused) {
    Bytes data(kFrame);
    // An operation code the drive does not implement gets its own sense code, distinct from a bad
    // field in a known command.
    ExpectCheckCondition(Run({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, data), {SenseKey::IllegalRequest, 0x20, 0x00});
    // READ CD needs 12 bytes, so six are refused before the missing fields are read; an empty
    // block does not even have an operation code.
    ExpectCheckCondition(Run({drive::mmc::kReadCd, 4, 0, 0, 0, 0}, data), kInvalidField);
    ExpectCheckCondition(Run({}, data), kInvalidField);
}

TEST_F(MmcDriveTest, RequestSenseReportsTheLastFailureOnce) {
    Bytes data(4 * kFrame);
    // The disc ends at 265, so address 300 leaves an out-of-range failure behind for REQUEST SENSE
    // to report.
    ExpectCheckCondition(Run(ReadCdCdb(300, 1), data), kOutOfRange);
    Bytes sense(32, 0xEE);
    const ScsiResult result = Run(Cdb6(drive::mmc::kRequestSense, 32), sense);
    EXPECT_EQ(result.status, SCSI_STATUS_GOOD);
    EXPECT_EQ(result.actual, 18u);
    // Bytes 2 and 12 hold the sense key and the additional code, here illegal request and 0x21, as
    // in the failed read's own sense.
    EXPECT_EQ(sense[2], 0x05);
    EXPECT_EQ(sense[12], 0x21);
    // The first report cleared the stored sense, so asking again yields no error.
    Run(Cdb6(drive::mmc::kRequestSense, 32), sense);
    EXPECT_EQ(sense[2], 0x00) << "reported once";
    EXPECT_EQ(sense[12], 0x00);
}

TEST_F(MmcDriveTest, ScriptedBadAddressFailsTheReadAfterTheFramesBeforeIt) {
    // The addresses are deliberately out of order. The read covers 40 to 59, so of the three only
    // 50 lies inside it, and 60 is the first frame after it.
    drive_.SetOptions({.speed = {}, .faults = {.failAt = {200, 50, 60}}});
    Bytes data(20 * kFrame, 0xEE);
    const ScsiResult result = Run(ReadCdCdb(40, 20), data);
    ExpectCheckCondition(result, {SenseKey::MediumError, 0x11, 0x00});
    EXPECT_EQ(result.actual, 10 * kFrame);
    EXPECT_EQ(result.sense[0], 0xF0) << "information field valid";
    EXPECT_EQ(drive::mmc::LoadBigEndian32(&result.sense[3]), 50u);
    const auto mismatch = discmaker::VerifyTaggedBytes(std::span(data).first(10 * kFrame), 40);
    EXPECT_FALSE(mismatch) << mismatch->Describe();
    // Frames 20 to 49 end directly before the bad address.
    EXPECT_EQ(Run(ReadCdCdb(20, 30), data).status, SCSI_STATUS_GOOD) << "reads that miss the address succeed";
}

TEST_F(MmcDriveTest, ScriptedShortTransfersReportGoodStatus) {
    drive_.SetOptions({.speed = {}, .faults = {.failAt = {}, .shortTransferFrames = 7}});
    Bytes data(20 * kFrame, 0xEE);
    const ScsiResult result = Run(ReadCdCdb(30, 20), data);
    // The status gives no hint of the shortfall: seven of twenty frames arrive, and only the
    // actual count tells the caller so.
    EXPECT_EQ(result.status, SCSI_STATUS_GOOD);
    EXPECT_EQ(result.actual, 7 * kFrame);
    EXPECT_FALSE(discmaker::VerifyTaggedBytes(std::span(data).first(7 * kFrame), 30));
    EXPECT_EQ(data[7 * kFrame], 0xEE) << "nothing past the short transfer";
}

// A clock that passes at once whatever time it is asked to sleep.
class CountingClock final : public devices::Clock {
public:
    std::chrono::nanoseconds Now() const override { return spent; }
    bool SleepUntil(std::chrono::nanoseconds deadline, std::stop_token) override {
        // Time jumps straight to the deadline, cut to whole microseconds. That is why a read of
        // 333333.3 microseconds is expected as 333333.
        spent = std::chrono::duration_cast<std::chrono::microseconds>(deadline);
        ++calls;
        return true;
    }
    std::chrono::microseconds spent{0};
    int calls = 0;
};

TEST_F(MmcDriveTest, SpeedModelSpendsReadAndSeekTime) {
    using std::chrono::microseconds;
    auto clock = std::make_shared<CountingClock>();
    Bytes data(75 * kFrame);
    // Returns how far the clock moved during one read. The buffer holds 75 frames, which is the
    // longest read this helper can check in full.
    auto spentOn = [&](std::uint32_t lba, std::uint32_t frames) {
        const microseconds before = clock->spent;
        EXPECT_EQ(Run(ReadCdCdb(lba, frames), data).status, SCSI_STATUS_GOOD);
        return clock->spent - before;
    };

    Run(ReadCdCdb(0, 75), data);
    EXPECT_EQ(clock->calls, 0) << "off by default";

    drive_.SetOptions({.speed = {.speed = 1.0, .seekLatency = microseconds(80000), .clock = clock}, .faults = {}});
    EXPECT_EQ(spentOn(0, 75), microseconds(1080000)) << "1x: 75 frames a second, after a seek";
    EXPECT_EQ(spentOn(75, 25), microseconds(333333)) << "continuing where the last read ended: no seek";
    // 15 frames at 75 a second take 200000 microseconds, and the jump back from frame 100 adds the
    // 80000 of a seek.
    EXPECT_EQ(spentOn(10, 15), microseconds(280000)) << "going back: a seek";

    drive_.SetOptions({.speed = {.speed = 4.0, .seekLatency = microseconds(0), .clock = clock}, .faults = {}});
    // 75 frames at four times the speed take a quarter of a second, and the seek costs nothing
    // here. The range 100 to 174 stops just before the data track, which would be refused.
    EXPECT_EQ(spentOn(100, 75), microseconds(250000));
}

}  // namespace
