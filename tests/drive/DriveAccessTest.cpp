// The library's drive access through a caller's drive request: the SCSI
// transport, READ TOC, INQUIRY and eject.
#include "drive/ScsiTransport.h"
#include "frame/base/BuildProfile.h"
#include "support/LibraryBase.h"
#include "support/LoadedLibrary.h"
#include "system/devices/drive/DriveScripted.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using drive::RecordedRequest;
using drive::ScriptedReply;
using tunavox::DriveInfoRecord;
using tunavox::Slot;
using tunavox::TocRecord;

// Compares raw bytes, so padding and reserved fields must be zero too, not just the named results.
template <typename Record> bool AllZero(const Record& record) {
    const auto* bytes = reinterpret_cast<const UBYTE*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](UBYTE b) { return b == 0; });
}

// Prefills an output record with a non-zero pattern, so that a zero found after a call must have
// been written by that call. The raw memset suits only plain records without constructors or owned
// members.
template <typename Record> Record Garbage() {
    Record record;
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

// What the drive found in the library's command record when a command
// arrived: the record lives only during the call, so it is read there.
struct Arrival {
    UWORD senseActual = 0;
    bool senseBufferGiven = false;
    bool replyBufferCleared = false;
};

// The request must carry a SCSICmd, which is why Answer checks hasScsiCommand first. For a command
// without a reply buffer the range is empty, and replyBufferCleared comes out true without saying
// anything.
Arrival ReadArrival(const RecordedRequest& request) {
    const auto* record = static_cast<const SCSICmd*>(request.data);
    const auto* reply = reinterpret_cast<const UBYTE*>(record->scsi_Data);
    return Arrival{
        .senseActual = record->scsi_SenseActual,
        .senseBufferGiven = record->scsi_SenseData != nullptr,
        .replyBufferCleared = std::all_of(reply, reply + record->scsi_Length, [](UBYTE b) { return b == 0; }),
    };
}

// The library's drive access against scripted.device, opened through a
// request of the test's own.
class DriveAccess : public ::testing::Test {
protected:
    // The scripted drive is reached through a static accessor and is not owned by the fixture, so
    // it is cleared before and after each test. Tests that expect exactly one recorded request
    // depend on this.
    void SetUp() override {
        ASSERT_TRUE(library_.Loaded());
        Drive().Clear();
        ASSERT_EQ(exec::OpenDevice(drive::DriveScripted::kName, 0, reinterpret_cast<IORequest*>(request_), 0), 0);
    }
    void TearDown() override { Drive().Clear(); }
    // Closes the device while its request still exists, then frees the request before the port it
    // was created with. The members, the loaded library among them, are destroyed only after this
    // body has run.
    ~DriveAccess() override {
        exec::CloseDevice(reinterpret_cast<IORequest*>(request_));
        exec::DeleteIORequest(reinterpret_cast<IORequest*>(request_));
        exec::DeleteMsgPort(port_);
    }

    static drive::DriveScripted& Drive() { return drive::SystemScriptedDrive(); }
    TunavoxBase* Base() { return TunavoxBaseOf(library_.Base()); }
    // The functions as a program calls them, through the build's entries.
    const LibraryDoor& Door() { return library_.Door(); }
    IOStdReq* Request() { return request_; }

    // Answers every command with these bytes (as many as fit), or with this
    // device error and no data.
    void Answer(std::vector<UBYTE> reply, BYTE error = 0) {
        // The reply and the error are captured by value because the responder runs after Answer
        // has returned. It also holds this fixture's address, so it must not be called once the
        // fixture is gone.
        Drive().SetResponder([this, reply, error](const RecordedRequest& request) {
            // An eject arrives as a plain device command with no SCSICmd behind its data pointer,
            // so nothing may be read from it here.
            if (request.hasScsiCommand) {
                std::lock_guard guard(lock_);
                arrivals_.push_back(ReadArrival(request));
            }
            return error != 0 ? ScriptedReply::Error(error) : ScriptedReply::Data(reply);
        });
    }
    std::vector<RecordedRequest> Seen() const { return Drive().Requests(); }
    // Before any SCSI command has arrived this gives a default Arrival, whose false flags make a
    // test that expects a buffer fail.
    Arrival LastArrival() {
        std::lock_guard guard(lock_);
        return arrivals_.empty() ? Arrival{} : arrivals_.back();
    }

    LoadedLibrary library_;
    MsgPort* port_ = exec::CreateMsgPort();
    IOStdReq* request_ = reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port_, sizeof(IOStdReq)));
    std::mutex lock_;
    std::vector<Arrival> arrivals_;
};

// A drive request without a device is refused before anything is written.
TEST_F(DriveAccess, RequestWithoutDeviceIsRefusedUntouched) {
    // The zeroed request has no io_Device. Its odd command, length and data values serve as
    // markers that must survive all four calls, while the two output records must be cleared even
    // though the call is refused.
    IOStdReq request{};
    request.io_Command = 77;
    request.io_Length = 1234;
    request.io_Data = &request;
    UBYTE command[6] = {};
    auto toc = Garbage<TocRecord>();
    auto info = Garbage<DriveInfoRecord>();

    EXPECT_EQ(DoSCSICmd(Base(), &request, command, 6, nullptr, 0, kScsiReadWithSense), -1);
    EXPECT_EQ(Door().Call<Slot::CDReadTOC>(&toc, &request), -1);
    EXPECT_EQ(Door().Call<Slot::CDInfo>(&info, &request), -1);
    EXPECT_EQ(Door().Call<Slot::CDEject>(&request), -1);

    EXPECT_EQ(request.io_Command, 77);
    EXPECT_EQ(request.io_Length, 1234u);
    EXPECT_EQ(request.io_Data, &request);
    EXPECT_TRUE(AllZero(toc));
    EXPECT_TRUE(AllZero(info));
}

TEST_F(DriveAccess, CommandRecordCarriesTheBuildsSenseRequest) {
    Answer({});
    UBYTE command[6] = {0x00};
    ASSERT_EQ(DoSCSICmd(Base(), Request(), command, 6, nullptr, 0, kScsiReadWithSense), 0);

    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, HD_SCSICMD);
    EXPECT_EQ(seen[0].length, sizeof(SCSICmd));
    EXPECT_EQ(seen[0].scsiFlags, SCSIF_READ | SCSIF_AUTOSENSE);
    // The size of the sense buffer depends on the platform built for: 252 bytes on Os4, 20
    // elsewhere.
    EXPECT_EQ(seen[0].senseLength, kProfile.platform == Platform::Os4 ? 252 : 20);
    EXPECT_EQ(LastArrival().senseActual, 0);
    EXPECT_TRUE(LastArrival().senseBufferGiven);
    EXPECT_EQ(Request()->io_Command, HD_SCSICMD);
    EXPECT_EQ(Request()->io_Length, sizeof(SCSICmd));
    // The fields add up to 30 bytes only with two-byte alignment, which puts the sense pointer at
    // offset 22. Four-byte alignment would pad the record to 32 and move that pointer.
    static_assert(!kThirtyTwoBitHost || sizeof(SCSICmd) == 30);
}

// io_Error comes back as a signed byte: negative codes stay negative.
TEST_F(DriveAccess, DeviceErrorsPassThroughSigned) {
    // Widening through an unsigned byte would turn -3 into 253. Each code is tried on every entry
    // point, and the output records must be zero after a failure.
    for (BYTE error : {BYTE{-3}, BYTE{-1}, BYTE{45}, BYTE{29}}) {
        Answer({}, error);
        UBYTE command[6] = {};
        EXPECT_EQ(DoSCSICmd(Base(), Request(), command, 6, nullptr, 0, kScsiReadWithSense), error);
        auto toc = Garbage<TocRecord>();
        EXPECT_EQ(Door().Call<Slot::CDReadTOC>(&toc, Request()), error);
        EXPECT_TRUE(AllZero(toc));
        auto info = Garbage<DriveInfoRecord>();
        EXPECT_EQ(Door().Call<Slot::CDInfo>(&info, Request()), error);
        EXPECT_TRUE(AllZero(info));
        EXPECT_EQ(Door().Call<Slot::CDEject>(Request()), error);
    }
}

// A READ TOC reply: the length field L, then descriptors with the given
// CONTROL nibbles and start addresses.
struct Descriptor {
    UBYTE control;
    ULONG start;
};
// The length is given separately from the descriptors so that a test can make the two disagree. A
// truthful value is 2 + 8 * count, as the field doesn't count its own two bytes: two descriptors
// give 18.
std::vector<UBYTE> TocReply(UWORD length, const std::vector<Descriptor>& descriptors) {
    std::vector<UBYTE> reply(804, 0);
    reply[0] = UBYTE(length >> 8);
    reply[1] = UBYTE(length);
    reply[2] = 1;
    reply[3] = UBYTE(descriptors.size());
    // The reply holds a 4-byte header and 100 descriptors of 8 bytes. The last one starts at 4 + 8
    // * 99 = 796 and ends at 804, so a further one would write past the vector.
    for (std::size_t i = 0; i < descriptors.size() && i < 100; ++i) {
        UBYTE* d = &reply[4 + 8 * i];
        // The low nibble is CONTROL, which tells data from audio; the high nibble is ADR, fixed at
        // 1.
        d[1] = UBYTE(0x10 | descriptors[i].control);
        d[2] = UBYTE(i + 1);
        d[4] = UBYTE(descriptors[i].start >> 24);
        d[5] = UBYTE(descriptors[i].start >> 16);
        d[6] = UBYTE(descriptors[i].start >> 8);
        d[7] = UBYTE(descriptors[i].start);
    }
    return reply;
}

// The added 7 keeps even the first address non-zero, so a filled entry can't be mistaken for a
// cleared one.
std::vector<Descriptor> AudioDescriptors(std::size_t count) {
    std::vector<Descriptor> descriptors;
    for (std::size_t i = 0; i < count; ++i) descriptors.push_back({0x0, ULONG(1000 * i + 7)});
    return descriptors;
}

TEST_F(DriveAccess, ReadTocSendsTheFormattedTocCommand) {
    Answer(TocReply(18, AudioDescriptors(2)));
    TocRecord toc;
    ASSERT_EQ(Door().Call<Slot::CDReadTOC>(&toc, Request()), 0);
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    // Bytes 7 and 8 hold the allocation length, high byte first: 0x0324 is 804, room for the
    // header and 100 descriptors. The clear MSF bit in byte 1 asks for block addresses.
    EXPECT_EQ(seen[0].cdb, (std::vector<std::uint8_t>{0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}));
    EXPECT_EQ(seen[0].scsiLength, 804u);
}

struct TocCase {
    const char* what;
    UWORD length;
    // May differ from what the length field announces.
    std::size_t descriptorsSent;
    LONG result;
    int trackCount;  // entries filled = trackCount + 1
};

class TocLengths : public DriveAccess, public ::testing::WithParamInterface<TocCase> {};

// The expected count is (length - 2) / 8 rounded down, at most 100, and the last descriptor is the
// lead-out, so TrackCount is one less. Length 18 gives two descriptors and one track; 17 gives 15
// / 8 = 1 and no track; 810 would give 101 and is held to 100, so 99 tracks. Below 10 there is no
// whole descriptor and the call fails.
TEST_P(TocLengths, DescriptorCountFollowsTheLengthField) {
    const TocCase& c = GetParam();
    Answer(TocReply(c.length, AudioDescriptors(c.descriptorsSent)));
    auto toc = Garbage<TocRecord>();
    ASSERT_EQ(Door().Call<Slot::CDReadTOC>(&toc, Request()), c.result) << c.what;
    EXPECT_EQ(toc.Reserved, 0);
    if (c.result != 0) {
        EXPECT_TRUE(AllZero(toc)) << c.what;
        return;
    }
    EXPECT_EQ(int{toc.TrackCount}, c.trackCount) << c.what;
    // Runs over the whole table, since entries past the lead-out must be zero and not keep the
    // garbage.
    for (int i = 0; i < tunavox::kTocEntries; ++i) {
        const ULONG expected = i <= c.trackCount ? ULONG(1000 * i + 7) : 0;
        EXPECT_EQ(ULONG{toc.StartLBA[i]}, expected) << c.what << ", entry " << i;
        EXPECT_EQ(toc.DataTrack[i], 0) << c.what << ", entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TocLengths,
                         ::testing::Values(TocCase{"one track and the lead-out", 18, 2, 0, 1},
                                           TocCase{"one descriptor only", 10, 1, 0, 0},
                                           TocCase{"less than a descriptor", 9, 1, TDERR_DiskChanged, 0},
                                           TocCase{"header only", 2, 0, TDERR_DiskChanged, 0},
                                           TocCase{"empty", 0, 0, TDERR_DiskChanged, 0},
                                           TocCase{"a partial second descriptor is ignored", 17, 2, 0, 0},
                                           TocCase{"99 tracks and the lead-out", 802, 100, 0, 99},
                                           TocCase{"more than a disc can hold is bounded", 0xFFFF, 100, 0, 99},
                                           TocCase{"one descriptor past the record", 810, 100, 0, 99}));

// Only the bit of value 4 counts: 0x6 has it and 0x1 has not. Length 34 announces four
// descriptors, so there are three tracks, and the lead-out's own flag still lands in entry 3.
TEST_F(DriveAccess, DataTrackFlagComesFromControlBit2) {
    // audio, data (copy permitted), audio with pre-emphasis, lead-out of a data session
    Answer(TocReply(4 * 8 + 2, {{0x0, 0}, {0x6, 150}, {0x1, 300}, {0x4, 450}}));
    TocRecord toc;
    ASSERT_EQ(Door().Call<Slot::CDReadTOC>(&toc, Request()), 0);
    EXPECT_EQ(toc.TrackCount, 3);
    EXPECT_EQ(std::vector<int>(toc.DataTrack, toc.DataTrack + 5), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(ULONG{toc.StartLBA[3]}, 450u);
}

// A drive that sends less than it announces leaves zeros, not stale bytes.
// A full reply of garbage comes first, so that the reply buffer of the next
// call starts out as garbage unless the library clears it.
TEST_F(DriveAccess, ShortTocTransferReadsAsZero) {
    TocRecord toc;
    // These bytes also form a valid reply: the length reads as 0xA5A5, which is bounded to 100
    // descriptors, so the call succeeds.
    Answer(std::vector<UBYTE>(804, 0xA5));
    ASSERT_EQ(Door().Call<Slot::CDReadTOC>(&toc, Request()), 0);

    // Length 26 announces three descriptors, hence TrackCount 2, although only the 12 bytes up to
    // the end of the first arrive.
    auto reply = TocReply(26, AudioDescriptors(3));
    reply.resize(4 + 8);  // only the first descriptor arrives
    Answer(reply);
    ASSERT_EQ(Door().Call<Slot::CDReadTOC>(&toc, Request()), 0);
    EXPECT_TRUE(LastArrival().replyBufferCleared);
    EXPECT_EQ(toc.TrackCount, 2);
    EXPECT_EQ(ULONG{toc.StartLBA[0]}, 7u);
    EXPECT_EQ(ULONG{toc.StartLBA[1]}, 0u);
    EXPECT_EQ(ULONG{toc.StartLBA[2]}, 0u);
}

// The length must be at least 36, as the fixed fields are written up to byte 35. From there each
// byte holds its own index, so a shifted copy shows. Byte 40 is zero to catch a copy that stops at
// a terminator.
std::vector<UBYTE> InquiryReply(std::size_t length) {
    std::vector<UBYTE> reply(length, 0);
    reply[0] = 0x65;  // qualifier bits set, device type 5
    reply[1] = 0x80;
    reply[2] = 0x0D;
    std::memcpy(&reply[8], "ABC     ", 8);
    std::memcpy(&reply[16], "CD-ROM DRIVE    ", 16);
    std::memcpy(&reply[32], "1.0a", 4);
    for (std::size_t i = 36; i < length; ++i) reply[i] = UBYTE(i == 40 ? 0 : i);
    return reply;
}

TEST_F(DriveAccess, InquiryFillsTheRecordKeepingPadding) {
    Answer(InquiryReply(56));
    auto info = Garbage<DriveInfoRecord>();
    ASSERT_EQ(Door().Call<Slot::CDInfo>(&info, Request()), 0);

    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0x38, 0}));
    EXPECT_EQ(seen[0].scsiLength, 56u);

    // Only the low five bits of 0x65 are the type, which leaves 5; likewise the low three bits of
    // 0x0D give version 5.
    EXPECT_EQ(info.DeviceType, 5);
    EXPECT_EQ(info.Reserved1, 0);
    EXPECT_EQ(WORD{info.Removable}, 1);
    EXPECT_EQ(info.AnsiVersion, 5);
    // Nine bytes are compared for an eight-character field: the trailing spaces must stay and a
    // terminator must follow them.
    EXPECT_EQ(std::memcmp(info.Vendor, "ABC     \0", 9), 0);
    EXPECT_EQ(std::memcmp(info.Product, "CD-ROM DRIVE    \0", 17), 0);
    EXPECT_EQ(std::memcmp(info.ProductRevision, "1.0a\0", 5), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(info.VendorSpecific[i], UBYTE(i + 36 == 40 ? 0 : i + 36));
    EXPECT_EQ(info.VendorSpecific[20], 0);
    EXPECT_EQ(info.Reserved2, 0);
}

// After a full reply of garbage, as for the table of contents above.
TEST_F(DriveAccess, InquiryFlagsAndShortReply) {
    auto info = Garbage<DriveInfoRecord>();
    Answer(std::vector<UBYTE>(56, 0xA5));
    ASSERT_EQ(Door().Call<Slot::CDInfo>(&info, Request()), 0);

    auto reply = InquiryReply(36);  // a drive without vendor-specific bytes
    // Every bit but the top one is set, so Removable must come from bit 7 alone.
    reply[1] = 0x7F;
    Answer(reply);
    ASSERT_EQ(Door().Call<Slot::CDInfo>(&info, Request()), 0);
    EXPECT_TRUE(LastArrival().replyBufferCleared);
    EXPECT_EQ(WORD{info.Removable}, 0);
    EXPECT_EQ(std::memcmp(info.ProductRevision, "1.0a\0", 5), 0);
    // The record still held vendor bytes from the garbage reply, so zeros here mean they were
    // overwritten from the cleared buffer.
    EXPECT_TRUE(std::all_of(info.VendorSpecific, info.VendorSpecific + 21, [](UBYTE b) { return b == 0; }));
}

TEST_F(DriveAccess, EjectSendsTdEjectAndLeavesTheDataPointer) {
    Answer({});
    int caller = 0;
    // Eject passes no data, so the caller's pointer serves as a marker that must come back
    // unchanged.
    Request()->io_Data = &caller;
    ASSERT_EQ(Door().Call<Slot::CDEject>(Request()), 0);
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, TD_EJECT);
    EXPECT_EQ(seen[0].length, 1u);
    EXPECT_EQ(Request()->io_Data, &caller);
}

}  // namespace
