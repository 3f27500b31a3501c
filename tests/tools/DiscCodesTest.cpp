// The catalog number and ISRCs: the Q frames of real and built discs
// decoded, and the reads through the drive request on the scripted drive,
// from its READ SUB-CHANNEL answers or, when those are not valid, from the
// raw sub-channel.
#include "devices/drive/DeviceRequest.h"
#include "devices/drive/DriveTestSupport.h"
#include "system/devices/drive/DriveScripted.h"
#include "system/devices/drive/ImageLoader.h"
#include "system/devices/drive/MmcCommands.h"
#include "system/devices/drive/SubchannelCrc.h"
#include "tools/tunavox/DiscCodes.h"
#include "tools/tunavox/QFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tunavox::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames recorded from discs, and frames built from published ISRCs and
// catalog numbers; their CRCs were checked by other programs.
constexpr QFrame kTrack1Index1 = {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x5a, 0x28};
// Two frames before track 1 starts: index 0, relative time counting down with 2 frames left,
// absolute time 00:01:73. At 75 frames a second that is frame 148, or LBA -2 once the 150 frames
// before LBA 0 are taken off.
constexpr QFrame kPregap = {0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x73, 0x42, 0xdf};
// In the lead-in the track byte is 0 and the next byte is a table-of-contents pointer. 0xA0 names
// the first track, here 1, in byte 7.
constexpr QFrame kLeadInA0 = {0x01, 0x00, 0xa0, 0x01, 0x14, 0x20, 0x00, 0x01, 0x00, 0x00, 0x8d, 0x93};
// Pointer 0xA2 gives the start of the lead-out in bytes 7-9, here 15:37:65.
constexpr QFrame kLeadInA2 = {0x01, 0x00, 0xa2, 0x01, 0x14, 0x26, 0x00, 0x15, 0x37, 0x65, 0xf0, 0x12};
// ADR 2 packs the 13 digits two to a byte from byte 1. The last digit, 4, is the high half of byte
// 7, whose low half is padding. Byte 9 is the frame part of the absolute time, not part of the
// code.
constexpr QFrame kCatalog0075 = {0x02, 0x00, 0x75, 0x67, 0x81, 0x27, 0x72, 0x40, 0x00, 0x64, 0x13, 0xeb};
// Intact and marked ADR 3, yet expected to give no ISRC: a drive or disc may send the frame with
// the code left empty.
constexpr QFrame kZeroIsrc = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x67, 0x52, 0x71};
// Track 0xAA marks the lead-out, so this byte is not a decimal track number.
constexpr QFrame kLeadOut = {0x01, 0xaa, 0x01, 0x00, 0x00, 0x00, 0x00, 0x37, 0x17, 0x70, 0x84, 0xf9};
// Five characters of six bits each, then two zero bits, then seven decimal digits. 5d 24 56 70
// splits into 17 12 11 16 1c; adding 0x30 to each gives G B A F L. Bytes 5-8 hold 07 00 21 3, the
// year and the serial number.
constexpr QFrame kIsrcGbafl = {0x03, 0x5d, 0x24, 0x56, 0x70, 0x07, 0x00, 0x21, 0x30, 0x21, 0x81, 0xfb};
constexpr QFrame kIsrcXyblg = {0x03, 0xa2, 0x94, 0x9c, 0x5c, 0x11, 0x01, 0x23, 0x40, 0x00, 0xe0, 0x3a};
constexpr QFrame kCatalog0602 = {0x02, 0x06, 0x02, 0x51, 0x78, 0x18, 0x86, 0x60, 0x00, 0x33, 0x8f, 0xfe};

// One frame with what the decoders must make of it. A frame carries at most one code, so at least
// one of the two pointers is null.
struct FrameCase {
    const char* name;
    QFrame frame;
    unsigned adr;
    const char* catalog;  // null: none
    const char* isrc;     // null: none
};

const FrameCase kFrames[] = {
    {"track 1 index 1", kTrack1Index1, 1, nullptr, nullptr},
    {"pre-gap", kPregap, 1, nullptr, nullptr},
    {"lead-in A0", kLeadInA0, 1, nullptr, nullptr},
    {"lead-in A2", kLeadInA2, 1, nullptr, nullptr},
    {"catalog 0075678127724", kCatalog0075, 2, "0075678127724", nullptr},
    {"ISRC of zeros", kZeroIsrc, 3, nullptr, nullptr},
    {"lead-out", kLeadOut, 1, nullptr, nullptr},
    {"ISRC GBAFL0700213", kIsrcGbafl, 3, nullptr, "GBAFL0700213"},
    {"ISRC XYBLG1101234", kIsrcXyblg, 3, nullptr, "XYBLG1101234"},
    {"catalog 0602517818866", kCatalog0602, 2, "0602517818866", nullptr},
};

// Both overloads turn a missing code into "none", so an optional result and a nullable expectation
// compare as plain strings and a failure prints both.
std::string Show(const std::optional<std::string>& value) { return value.value_or("none"); }
// The null check has to come first, because a std::string must not be built from a null pointer.
std::string Show(const char* value) { return value != nullptr ? value : "none"; }

// Both decoders run on each frame whatever its ADR, so a catalog frame must also give no ISRC, an
// ISRC frame no catalog, and a position frame neither.
TEST(QFrameDecoding, EveryRecordedAndBuiltFrame) {
    for (const FrameCase& c : kFrames) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(QFrameIntact(c.frame));
        EXPECT_EQ(QAdr(c.frame), c.adr);
        EXPECT_EQ(Show(CatalogOfFrame(c.frame)), Show(c.catalog));
        EXPECT_EQ(Show(IsrcOfFrame(c.frame)), Show(c.isrc));
    }
}

// The 96 bits cover the ten content bytes and the two CRC bytes, so damage to the CRC itself
// counts too. The code decoders must refuse the damaged frame on their own, without the caller
// checking it first.
TEST(QFrameDecoding, AnyFlippedBitIsCaught) {
    for (const FrameCase& c : kFrames) {
        for (std::size_t bit = 0; bit < 96; ++bit) {
            QFrame damaged = c.frame;
            // Bits are counted from the top of each byte: bit 10 is mask 0x20 in byte 1.
            damaged[bit / 8] ^= std::uint8_t(0x80 >> (bit % 8));
            ASSERT_FALSE(QFrameIntact(damaged)) << c.name << ", bit " << bit;
            EXPECT_FALSE(CatalogOfFrame(damaged)) << c.name << ", bit " << bit;
            EXPECT_FALSE(IsrcOfFrame(damaged)) << c.name << ", bit " << bit;
        }
    }
}

// The frame with its content bytes 1-9 replaced and a CRC that fits them.
QFrame Sealed(QFrame frame, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    // Positions are not checked, so they must stay within the frame. A value given for byte 10 or
    // 11 would be overwritten by the new CRC.
    for (const auto& [at, value] : bytes) frame[at] = value;
    // The CRC covers the first ten bytes, so it must be computed after the replacements. It is
    // stored high byte first.
    const std::uint16_t crc = drive::SubchannelCrc(std::span(frame).first(10));
    frame[10] = std::uint8_t(crc >> 8);
    frame[11] = std::uint8_t(crc);
    return frame;
}

// With the CRC made to fit, a refusal can come only from the check of the code's own digits and
// characters.
TEST(QFrameDecoding, IntactFramesWithImpossibleCodesAreRefused) {
    struct Case {
        const char* name;
        QFrame frame;
    };
    // In the ISRC rows byte 1 holds the first character in its top six bits. 0xFD gives 111111 =
    // 0x3F, and 0x41 gives 010000 = 0x10, which is '@' after adding 0x30. In {0x00, 0xA4} the
    // second character is 001010 = 0x0A, which becomes ':'. These lie outside the digits and
    // capital letters an ISRC may use.
    const Case cases[] = {
        {"catalog digit 0xB", Sealed(kCatalog0602, {{3, 0xB1}})},
        {"catalog digit 0xC in the last place", Sealed(kCatalog0602, {{7, 0xC0}})},
        {"catalog of zeros", Sealed(kCatalog0602, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}})},
        {"ISRC digit 0xA", Sealed(kIsrcGbafl, {{6, 0xA0}})},
        {"ISRC character 0x0A (':')", Sealed(kIsrcGbafl, {{1, 0x00}, {2, 0xA4}})},  // codes 0x00, 0x0A
        {"ISRC character 0x3F", Sealed(kIsrcGbafl, {{1, 0xFD}})},
        {"ISRC character 0x10 ('@')", Sealed(kIsrcGbafl, {{1, 0x41}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the test data: a frame with a bad CRC would be refused for the wrong reason and
        // the checks below would prove nothing.
        ASSERT_TRUE(QFrameIntact(c.frame));
        EXPECT_FALSE(CatalogOfFrame(c.frame)) << Show(CatalogOfFrame(c.frame));
        EXPECT_FALSE(IsrcOfFrame(c.frame)) << Show(IsrcOfFrame(c.frame));
    }
    // The counterpart that must pass: 0x61 is 011000 01, so the first character becomes 0x18 +
    // 0x30 = 'H' while the two low bits, the start of 'B', stay as they were. It shows that Sealed
    // itself does not cause the refusals above.
    EXPECT_EQ(Show(IsrcOfFrame(Sealed(kIsrcGbafl, {{1, 0x61}}))), "HBAFL0700213")
        << "one character changed, still valid";
}

Bytes Interleaved(const QFrame& frame) {
    Bytes raw(kRawSubChannelBytes);
    // first<N>() gives a span whose size is part of its type; the vector must hold at least that
    // many bytes.
    drive::InterleaveQ(frame, std::span(raw).first<kRawSubChannelBytes>());
    return raw;
}

// A round trip alone would also pass if both directions used the same wrong bit, so the raw bytes
// of one frame are checked against the Q mask 0x40 as well.
TEST(QFrameDecoding, RawSubChannelCarriesQInBitSix) {
    for (const FrameCase& c : kFrames) {
        SCOPED_TRACE(c.name);
        const Bytes raw = Interleaved(c.frame);
        ASSERT_EQ(raw.size(), kRawSubChannelBytes);
        EXPECT_EQ(QFrameOfRaw(std::span(raw).first<kRawSubChannelBytes>()), c.frame);
    }
    // ADR 3 is 0000 0011: the last two of the first eight raw bytes carry a Q bit.
    const Bytes raw = Interleaved(kIsrcGbafl);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ((raw[i] & 0x40) != 0, i >= 6) << "raw byte " << i;
    EXPECT_EQ(QFrameOfRaw(std::span(raw).first<kRawSubChannelBytes>()), kIsrcGbafl);
}

// The image drive's sub-channel, decoded here, holds the sheets' codes: the
// catalog on the whole disc, each ISRC in its own track only.
TEST(QFrameDecoding, TheImageDrivesFramesCarryTheSheetsCodes) {
    // The same codes are expected from both sheet formats, so the two loaders are held to one
    // result.
    for (const char* image : {"codes/codes.cue", "codes/codes.toc"}) {
        SCOPED_TRACE(image);
        const drive::DiscImage disc = drive::LoadDiscImage(drivetest::DiscsDir() / image);
        std::set<std::string> catalogs;
        std::map<unsigned, std::set<std::string>> isrcs;
        for (std::uint32_t lba = 0; lba < disc.LeadOut(); ++lba) {
            Bytes raw(kRawSubChannelBytes);
            drive::InterleaveQ(drive::QFrameAt(disc, lba), std::span(raw).first<kRawSubChannelBytes>());
            const QFrame frame = QFrameOfRaw(std::span(raw).first<kRawSubChannelBytes>());
            ASSERT_TRUE(QFrameIntact(frame)) << "frame " << lba;
            if (auto catalog = CatalogOfFrame(frame)) catalogs.insert(*catalog);
            // Filed under the track that holds the frame, so an ISRC spilling into a neighbouring
            // track shows up as an extra entry.
            if (auto isrc = IsrcOfFrame(frame)) isrcs[disc.TrackAt(lba)->number].insert(*isrc);
        }
        // Comparing whole sets catches a missing code as well as a second, unexpected one.
        EXPECT_EQ(catalogs, std::set<std::string>{disc.Catalog()});
        EXPECT_EQ(isrcs, (std::map<unsigned, std::set<std::string>>{{1, {"GBAFL0700213"}}, {3, {"XYBLG1101234"}}}));
    }
}

Bytes ReplyBytes(const drive::ScriptedReply& reply) { return reply.data; }

TEST(SubChannelReply, CodeOnlyBehindTheValidBitAndWellFormed) {
    struct Case {
        const char* name;
        Bytes reply;
        const char* catalog;
        const char* isrc;
    };
    // The 20 bytes of 0x80 in the last row have the top bit set everywhere, so a valid bit read
    // without regard to the length would appear set. "GBAFLO700213" has the letter O where the
    // year's first digit belongs.
    const Case cases[] = {
        {"valid catalog", ReplyBytes(drive::SubChannelCodeReply(2, 0, "0075678127724", true)), "0075678127724",
         nullptr},
        {"MCVAL clear", ReplyBytes(drive::SubChannelCodeReply(2, 0, "0075678127724", false)), nullptr, nullptr},
        {"catalog of zeros", ReplyBytes(drive::SubChannelCodeReply(2, 0, "0000000000000", true)), nullptr, nullptr},
        {"catalog with a letter", ReplyBytes(drive::SubChannelCodeReply(2, 0, "007567812772X", true)), nullptr,
         nullptr},
        {"valid ISRC", ReplyBytes(drive::SubChannelCodeReply(3, 1, "GBAFL0700213", true)), nullptr, "GBAFL0700213"},
        {"TCVAL clear", ReplyBytes(drive::SubChannelCodeReply(3, 1, "GBAFL0700213", false)), nullptr, nullptr},
        {"ISRC in lower case", ReplyBytes(drive::SubChannelCodeReply(3, 1, "gbafl0700213", true)), nullptr, nullptr},
        {"ISRC with a letter in the year", ReplyBytes(drive::SubChannelCodeReply(3, 1, "GBAFLO700213", true)), nullptr,
         nullptr},
        {"ISRC of zeros", ReplyBytes(drive::SubChannelCodeReply(3, 1, "000000000000", true)), nullptr, nullptr},
        {"reply cut short", Bytes(20, 0x80), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both readers see each reply, so a catalog answer must not pass as an ISRC or the other
        // way round.
        EXPECT_EQ(Show(CatalogOfReply(c.reply)), Show(c.catalog));
        EXPECT_EQ(Show(IsrcOfReply(c.reply)), Show(c.isrc));
    }
}

TEST(MostSeen, TheLaggingValueLosesTheVote) {
    using Seen = std::vector<std::string>;
    // Here "new" wins by 3 to 2 although "old" came first. Order matters only when the counts are
    // equal.
    EXPECT_EQ(Show(MostSeen(Seen{"old", "old", "new", "new", "new"})), "new");
    EXPECT_EQ(Show(MostSeen(Seen{"new", "old", "new"})), "new");
    EXPECT_EQ(Show(MostSeen(Seen{"old", "new"})), "new") << "a tie goes to the value seen last";
    EXPECT_EQ(Show(MostSeen(Seen{})), "none");
}

// A disc of three audio tracks at 0, 200 and 400 and a data track at 600;
// lead-out 800.
DiscLayout ScriptedDisc() {
    // StartLBA is indexed from 0, so entry 3 is track 4. The fifth start, 800, is the lead-out
    // stored one past the last track, which lets a track's end be read as the next entry.
    DiscLayout disc;
    disc.toc.TrackCount = 4;
    disc.toc.DataTrack[3] = 1;
    const std::uint32_t starts[] = {0, 200, 400, 600, 800};
    for (std::size_t i = 0; i < 5; ++i) disc.toc.StartLBA[i] = starts[i];
    return disc;
}

// One scripted drive and the codes expected from it. The ISRC map is compared whole, so a track
// left out of it must yield no ISRC.
struct ReadCase {
    const char* name;
    drive::SubChannelScript script;
    const char* catalog;
    std::map<unsigned, std::string> isrcs;
    bool rawRead;  // READ CD was needed
};

// GoogleTest finds this overload by its name and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

drive::ScriptedReply Answer(std::uint8_t format, std::uint8_t track, const char* code, bool valid = true) {
    return drive::SubChannelCodeReply(format, track, code, valid);
}

// Catalog and ISRC answers are scripted apart from the sub-channel frames, which are keyed by LBA,
// so a case can make the two sources disagree. The filler is a position frame and adds no code;
// the lead-out must agree with ScriptedDisc.
drive::SubChannelScript Script(std::optional<drive::ScriptedReply> catalog,
                               std::map<std::uint8_t, drive::ScriptedReply> isrcs,
                               std::map<std::uint32_t, QFrame> frames) {
    drive::SubChannelScript script;
    script.catalog = std::move(catalog);
    script.isrcs = std::move(isrcs);
    script.frames = std::move(frames);
    script.filler = kTrack1Index1;
    script.leadOut = 800;
    return script;
}

// A valid answer carrying no disc's code: the frames hold the real ones.
const drive::ScriptedReply kStaleCatalog = Answer(2, 0, "0000010271955", false);
// Well formed apart from the clear valid bit, so taking the text without testing that bit would
// put a wrong ISRC in the result.
const drive::ScriptedReply kStaleIsrc = Answer(3, 1, "DEMUA9800001", false);
// The command itself fails here, unlike the stale answers, which arrive but are marked invalid.
const drive::ScriptedReply kRefused =
    drive::ScriptedReply::CheckCondition(drive::mmc::SenseKey::IllegalRequest, drive::mmc::kInvalidFieldInCdb);

// A catalog frame whose digits changed after its CRC was written.
QFrame Garbled(QFrame frame) {
    // The result still reads as a code, so only the CRC can reject it: in kCatalog0602 0x02
    // becomes 0x13, still two decimal digits, and in kIsrcGbafl 0x24 becomes 0x35, which turns
    // GBAFL into GCEFL.
    frame[2] ^= 0x11;
    return frame;
}

// The first case puts other codes in the frames to show that valid answers win. With wrong CRCs
// counted, the garbled catalog would win by 2 to 1. The scan bound is pinned from both sides:
// codes at 109 and 509 must be found, those at 110, 310 and 510 must not, so 110 frames are read
// from a track's start. LBA 650 lies in the data track.
const ReadCase kReadCases[] = {
    {"ValidAnswersAreTaken",
     Script(Answer(2, 0, "0075678127724"),
            {{1, Answer(3, 1, "XYBLG1101234")}, {2, Answer(3, 2, "GBAFL0700213")}, {3, Answer(3, 3, "DEMUA9800001")}},
            {{5, kCatalog0602}, {205, kIsrcXyblg}}),
     "0075678127724",
     {{1, "XYBLG1101234"}, {2, "GBAFL0700213"}, {3, "DEMUA9800001"}},
     false},
    {"InvalidAnswersFallBackToTheRawSubChannel",
     Script(kStaleCatalog, {{1, kStaleIsrc}, {2, Answer(3, 2, "DEMUA9800001", false)}, {3, kStaleIsrc}},
            {{30, kCatalog0602}, {60, kIsrcXyblg}, {250, kIsrcGbafl}}),
     "0602517818866",
     {{1, "XYBLG1101234"}, {2, "GBAFL0700213"}},
     true},
    {"RefusedCommandsFallBackToTheRawSubChannel",
     Script(kRefused, {}, {{99, kCatalog0075}, {109, kIsrcXyblg}, {200, kIsrcGbafl}, {509, kIsrcXyblg}}),
     "0075678127724",
     {{1, "XYBLG1101234"}, {2, "GBAFL0700213"}, {3, "XYBLG1101234"}},
     true},
    {"FramesWithAWrongCrcAreIgnored",
     Script(kStaleCatalog, {},
            {{10, Garbled(kCatalog0602)},
             {20, Garbled(kCatalog0602)},
             {30, kCatalog0602},
             {210, Garbled(kIsrcGbafl)},
             {220, kIsrcXyblg},
             {230, Garbled(kIsrcGbafl)}}),
     "0602517818866",
     {{2, "XYBLG1101234"}},
     true},
    {"TheLaggingIsrcIsOutvoted",
     Script(kRefused, {{2, Answer(3, 2, "XYBLG1101234", false)}},
            {{200, kIsrcXyblg}, {201, kIsrcXyblg}, {240, kIsrcGbafl}, {270, kIsrcGbafl}, {299, kIsrcGbafl}}),
     nullptr,
     {{2, "GBAFL0700213"}},
     true},
    {"ZerosAreNoCode",
     Script(Answer(2, 0, "0000000000000"), {{1, Answer(3, 1, "000000000000")}},
            {{40, Sealed(kCatalog0602, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}})}, {41, kZeroIsrc}}),
     nullptr,
     {},
     true},
    {"NothingPastTheScanBound",
     Script(kRefused, {},
            {{110, kCatalog0075}, {111, kIsrcGbafl}, {310, kIsrcGbafl}, {510, kIsrcGbafl}, {650, kIsrcGbafl}}),
     nullptr,
     {},
     true},
};

// The scripted drive is shared by the whole process, so it is cleared on both sides of a test;
// otherwise a responder or recorded requests would carry over into the next one.
class DiscCodesRead : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override {
        Drive().Clear();
        // A fatal failure here keeps the test body from running on a request that did not open.
        ASSERT_EQ(request_.Open(drive::DriveScripted::kName, 2), 0);
    }
    void TearDown() override { Drive().Clear(); }
    static drive::DriveScripted& Drive() { return drive::SystemScriptedDrive(); }

    drivetest::DeviceRequest request_;
};

// Every raw read lies within the first kCodeScanFrames frames of one track.
void ExpectWithinTheScanBound(const std::vector<drive::RecordedRequest>& requests, const DiscLayout& disc) {
    for (const drive::RecordedRequest& request : requests) {
        // Other commands carry different fields in these bytes, so they are passed over before any
        // address is read.
        if (request.cdb.empty() || request.cdb[0] != drive::mmc::kReadCd) continue;
        // READ CD holds the start address in bytes 2-5 and the number of frames in bytes 6-8, both
        // high byte first. The end worked out from them is exclusive.
        const std::uint32_t lba = drive::mmc::LoadBigEndian32(&request.cdb[2]);
        const std::uint32_t end = lba + drive::mmc::LoadBigEndian24(&request.cdb[6]);
        bool inside = false;
        for (unsigned track = 1; track <= disc.toc.TrackCount; ++track) {
            const std::uint32_t start = disc.toc.StartLBA[track - 1];
            const std::uint32_t next = disc.toc.StartLBA[track];
            // A track shorter than the bound ends it early. For the last track the next entry is
            // the lead-out.
            const std::uint32_t bound = std::min(start + kCodeScanFrames, next);
            // The read must fit a single track's window: with a bound of 110, 200 to 310 fits
            // track 2, while 190 to 210 crosses a boundary and fits none.
            inside = inside || (lba >= start && end <= bound);
        }
        EXPECT_TRUE(inside) << "read of " << lba << " to " << end;
    }
}

// The responder must be set before the codes are read, and the requests are taken afterwards. They
// show how the result was obtained: raw reads have to occur in the fallback cases and be absent
// when the drive's answers suffice.
TEST_P(DiscCodesRead, FromTheDrive) {
    const ReadCase& c = GetParam();
    Drive().SetResponder(drive::SubChannelResponder(c.script));
    const DiscLayout disc = ScriptedDisc();
    const DiscCodes codes = ReadDiscCodes(request_.Std(), disc);
    EXPECT_EQ(Show(codes.catalog), Show(c.catalog));
    EXPECT_EQ(codes.isrcs, c.isrcs);

    const std::vector<drive::RecordedRequest> requests = Drive().Requests();
    const auto rawReads = std::count_if(requests.begin(), requests.end(), [](const drive::RecordedRequest& r) {
        return !r.cdb.empty() && r.cdb[0] == drive::mmc::kReadCd;
    });
    EXPECT_EQ(rawReads != 0, c.rawRead);
    ExpectWithinTheScanBound(requests, disc);
    for (const drive::RecordedRequest& request : requests) {
        // Byte 6 of READ SUB-CHANNEL is the track number, and track 4 is the data track of
        // ScriptedDisc.
        EXPECT_FALSE(request.cdb[0] == drive::mmc::kReadSubChannel && request.cdb[6] == 4)
            << "no ISRC of the data track";
    }
}

// The case name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores, so names in kReadCases need to be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, DiscCodesRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tunavox::tool
