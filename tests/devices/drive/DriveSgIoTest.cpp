// The host drive's translation from a request to sg_io_hdr and back to
// io_Error, its reads in pieces and its retries, against a fake SG_IO
// transport; and the real transport's path on files that are no drives.
#include "DeviceRequest.h"
#include "DriveTestSupport.h"

#include "system/devices/drive/DriveSgIo.h"
#include "system/devices/drive/HostCommand.h"
#include "system/devices/drive/LinuxSgIoTransport.h"
#include "system/devices/drive/SgIoTranslation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

namespace {

using drivetest::DeviceRequest;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// What the fake saw of one SG_IO.
struct SeenHeader {
    // The members follow the order of the braced list in FakeTransport::Execute, which fills them
    // by position.
    int interfaceId;
    int direction;
    // A copy of the command bytes, since the tests look at them after the request has finished and
    // the header is gone.
    Bytes cdb;
    unsigned dataLength;
    // The pointer as the device passed it, kept to compare with addresses inside the caller's
    // buffer. Its contents are not looked at through this record.
    void* data;
    unsigned senseRoom;
    bool hasSenseBuffer;
    unsigned timeout;
};

using Answer = std::function<int(sg_io_hdr_t&)>;

// Shared by the test and every transport the device makes.
struct FakeHost {
    // Held by the transport around each use of the fields below, because a command can run while
    // the test goes on, as in the AbortIO test. Tests read the fields without it once their
    // request has ended.
    std::mutex mutex;
    std::vector<std::string> opened;
    int closes = 0;
    int openError = 0;
    // Reported, and enforced as the kernel does: a larger transfer fails
    // with EIO. 0: not reported, nothing refused.
    std::size_t transferLimit = 0;
    std::vector<SeenHeader> seen;
    std::deque<Answer> answers;  // one per SG_IO; none left: standing
    Answer standing;             // none: GOOD, all data moved
};

// Holds nothing of its own but the reference, so transports made one after another add to the same
// record and use up the same queue of answers.
class FakeTransport final : public drive::SgIoTransport {
public:
    explicit FakeTransport(FakeHost& host) : host_(host) {}
    int Open(const std::string& path) override {
        std::lock_guard lock(host_.mutex);
        host_.opened.push_back(path);
        return host_.openError;
    }
    void Close() override {
        std::lock_guard lock(host_.mutex);
        ++host_.closes;
    }
    int Execute(sg_io_hdr_t& header) override {
        Answer answer;
        {
            std::lock_guard lock(host_.mutex);
            // Recorded before the limit is checked, so a transfer refused for its size still
            // counts as seen. SgIoUnsplittable relies on this to find its one command.
            host_.seen.push_back({header.interface_id, header.dxfer_direction,
                                  Bytes(header.cmdp, header.cmdp + header.cmd_len), header.dxfer_len, header.dxferp,
                                  header.mx_sb_len, header.sbp != nullptr, header.timeout});
            // A refusal uses up no queued answer; the next command that fits gets it.
            if (host_.transferLimit != 0 && header.dxfer_len > host_.transferLimit) return EIO;
            if (!host_.answers.empty()) {
                answer = std::move(host_.answers.front());
                host_.answers.pop_front();
            } else {
                answer = host_.standing;
            }
        }
        // Runs after the lock is released, so an answer that blocks, like the one in the AbortIO
        // test, does not keep others from the host's fields. The value returned is an errno, 0 for
        // an SG_IO that went through.
        return answer ? answer(header) : 0;
    }
    std::size_t TransferLimit() override {
        std::lock_guard lock(host_.mutex);
        return host_.transferLimit;
    }

private:
    FakeHost& host_;
};

// The residue is the test's to choose and is not derived from the data: 4 bytes with a residue of
// 2348 in a transfer of 2352 must be reported as 4 bytes moved.
Answer GoodWith(Bytes data, int resid) {
    return [data, resid](sg_io_hdr_t& header) {
        const std::size_t count = std::min<std::size_t>(data.size(), header.dxfer_len);
        // Commands without data, such as those of TD_EJECT, have a null buffer, which memcpy must
        // not be given even for 0 bytes.
        if (count != 0) std::memcpy(header.dxferp, data.data(), count);
        header.resid = resid;
        return 0;
    };
}

// Answers as if no data had moved: the residue is the whole transfer. The sense is copied in full,
// so it must fit the buffer the device supplies; the longest one used here has 32 bytes.
Answer CheckConditionWith(Bytes sense) {
    return [sense](sg_io_hdr_t& header) {
        header.status = SCSI_STATUS_CHECK_CONDITION;
        // The masked status is the SCSI status shifted right by one bit, so 0x02 becomes 1.
        header.masked_status = SCSI_STATUS_CHECK_CONDITION >> 1;
        header.driver_status = drive::sgio::kDriverSense;
        header.resid = int(header.dxfer_len);
        std::memcpy(header.sbp, sense.data(), sense.size());
        header.sb_len_wr = static_cast<unsigned char>(sense.size());
        return 0;
    };
}

// Current sense in fixed format. Byte 7 counts what follows the first 8 bytes, so 10 stands for
// the 18 bytes in all. Bytes 3 to 6, INFORMATION, stay zero and are not marked valid.
Bytes FixedSense(std::uint8_t key, std::uint8_t code, std::uint8_t qualifier) {
    Bytes sense(18);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = code;
    sense[13] = qualifier;
    return sense;
}

// A byte of the host's disc, different from block to block and along each.
std::uint8_t DiscByte(std::uint32_t block, std::uint32_t offset) { return std::uint8_t(block * 131 + offset * 7 + 1); }

// Fills the data buffer with blocks of blockBytes from the command's address
// on (bytes 2 to 5 in every read), as a drive would.
void FillFromDisc(sg_io_hdr_t& header, std::uint32_t blockBytes, std::uint32_t blocks) {
    const std::uint32_t first = drive::mmc::LoadBigEndian32(header.cmdp + 2);
    auto* data = static_cast<std::uint8_t*>(header.dxferp);
    for (std::uint32_t block = 0; block < blocks; ++block) {
        for (std::uint32_t offset = 0; offset < blockBytes; ++offset) {
            // The buffer must hold blocks times blockBytes. Values wrap at 256: block 1000 begins
            // with 185 and block 1001 with 60, so a block that lands in its neighbour's place
            // shows up in the comparison.
            data[block * blockBytes + offset] = DiscByte(first + block, offset);
        }
    }
}

Answer ReadsFromDisc(std::uint32_t blockBytes) {
    return [blockBytes](sg_io_hdr_t& header) {
        // The count comes from the transfer length, not from the command: 122304 bytes at 2352
        // each are 52 blocks. The residue is left alone.
        FillFromDisc(header, blockBytes, header.dxfer_len / blockBytes);
        return 0;
    };
}

// What the caller's buffer should hold after a read answered by ReadsFromDisc or FillFromDisc;
// both sides use DiscByte.
Bytes DiscBlocks(std::uint32_t first, std::uint32_t blocks, std::uint32_t blockBytes) {
    Bytes bytes;
    for (std::uint32_t block = first; block < first + blocks; ++block) {
        for (std::uint32_t offset = 0; offset < blockBytes; ++offset) bytes.push_back(DiscByte(block, offset));
    }
    return bytes;
}

// A READ CD command. The 0x04 in byte 1 asks for audio sectors, which fixes the main data at 2352
// bytes a frame; fields and subChannel can add more bytes to each frame.
Bytes ReadCdOf(std::uint32_t lba, std::uint32_t frames, std::uint8_t fields, std::uint8_t subChannel) {
    Bytes cdb = {0xBE, 0x04, 0, 0, 0, 0, 0, 0, 0, fields, subChannel, 0};
    drive::mmc::StoreBigEndian32(&cdb[2], lba);
    drive::mmc::StoreBigEndian24(&cdb[6], frames);
    return cdb;
}

// A READ(10) command. Its address lies in the same bytes 2 to 5 as that of READ CD, but its count
// has 16 bits and starts at byte 7.
Bytes Read10Of(std::uint32_t lba, std::uint16_t blocks) {
    Bytes cdb = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    drive::mmc::StoreBigEndian32(&cdb[2], lba);
    drive::mmc::StoreBigEndian16(&cdb[7], blocks);
    return cdb;
}

// Takes whatever is not READ(10) for a READ CD, so it fits only the commands built by the two
// functions above.
std::uint32_t BlocksAsked(const Bytes& cdb) {
    return cdb[0] == 0x28 ? drive::mmc::LoadBigEndian16(&cdb[7]) : drive::mmc::LoadBigEndian24(&cdb[6]);
}

// 122880 bytes hold 52 audio frames of 2352 bytes (122304) but not 53 (124656), so 150 frames go
// as 52, 52 and 46.
constexpr std::size_t kUsbBridgeLimit = 120 * 1024;

class SgIoDeviceTest : public ::testing::Test {
protected:
    static constexpr CONST_STRPTR kName = "test-sgio.device";

    void SetUp() override {
        drive::SgIoOptions options;
        // The two timeouts differ so that a test can tell from a header which of them was used.
        options.commandTimeout = milliseconds(1234);
        options.trayTimeout = milliseconds(5678);
        // No pause between the tries of a drive that is becoming ready, or the test that uses up
        // all of them would take as long as the pauses add up to.
        options.becomingReadyPause = milliseconds(0);
        // The unit number is appended to this, so unit 2 opens "/dev/fake-sr2".
        options.devicePrefix = "/dev/fake-sr";
        // The device makes its transports through this function; each one shares host_.
        device_ =
            std::make_unique<drive::DriveSgIo>([this] { return std::make_unique<FakeTransport>(host_); }, options);
        record_ = exec::AddDevice(kName, device_.get());
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override {
        // The request goes first, while the device it was opened on is still there.
        request_.reset();
        exec::RemoveDevice(record_);
    }

    // Opens unit 2 for a request that the fixture keeps until TearDown. A second call would
    // replace the first request and leave its reference dangling. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    DeviceRequest& Opened() {
        request_ = std::make_unique<DeviceRequest>();
        EXPECT_EQ(request_->Open(kName, 2), 0);
        return *request_;
    }
    // Answers are taken in the order queued, one for each SG_IO, retries and pieces of split reads
    // included.
    void Queue(Answer answer) {
        std::lock_guard lock(host_.mutex);
        host_.answers.push_back(std::move(answer));
    }

    // Declared before device_ and so destroyed after it: the transports the device makes keep a
    // reference to this.
    FakeHost host_;
    std::unique_ptr<drive::DriveSgIo> device_;
    Device* record_ = nullptr;
    std::unique_ptr<DeviceRequest> request_;
};

TEST_F(SgIoDeviceTest, UnitOpensItsDeviceFileOnceForAllOpens) {
    DeviceRequest& first = Opened();
    DeviceRequest second;
    ASSERT_EQ(second.Open(kName, 2), 0);
    EXPECT_EQ(host_.opened, std::vector<std::string>{"/dev/fake-sr2"});
    exec::CloseDevice(second.Io());
    // The unit's file must stay open while the first request still uses it.
    EXPECT_EQ(host_.closes, 0);
    exec::CloseDevice(first.Io());
    EXPECT_EQ(host_.closes, 1);
}

TEST_F(SgIoDeviceTest, FailedOpenSaysWhy) {
    // An errno from the transport's Open; the caller sees only the general open error, and the
    // reason is kept in LastOpenFailure.
    host_.openError = EACCES;
    DeviceRequest request;
    EXPECT_EQ(request.Open(kName, 0), IOERR_OPENFAIL);
    EXPECT_EQ(request.Std()->io_Device, nullptr);
    const std::string reason = device_->LastOpenFailure();
    EXPECT_NE(reason.find("/dev/fake-sr0"), std::string::npos) << reason;
    EXPECT_NE(reason.find("group"), std::string::npos) << reason;
}

TEST_F(SgIoDeviceTest, ReadCommandBecomesAHeaderAndItsResultTheRecord) {
    DeviceRequest& request = Opened();
    // Only 4 of the 2352 bytes arrive, which tells the count actually moved from the length asked
    // for.
    Queue(GoodWith({9, 8, 7, 6}, 2352 - 4));
    Bytes data(2352);
    // One frame from address 16, user data only. All 12 bytes must reach the host unchanged.
    const Bytes cdb = {0xBE, 0x04, 0, 0, 0, 16, 0, 0, 1, 0x10, 0, 0};
    EXPECT_EQ(request.Scsi(cdb, data), 0);

    ASSERT_EQ(host_.seen.size(), 1u);
    const SeenHeader& header = host_.seen[0];
    EXPECT_EQ(header.interfaceId, 'S');
    EXPECT_EQ(header.direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(header.cdb, cdb);
    EXPECT_EQ(header.dataLength, 2352u);
    EXPECT_EQ(header.data, data.data()) << "straight into the caller's buffer";
    EXPECT_TRUE(header.hasSenseBuffer);
    EXPECT_GE(header.senseRoom, 18u);
    EXPECT_EQ(header.timeout, 1234u);

    EXPECT_EQ(request.command.scsi_Actual, 4u);
    EXPECT_EQ(request.command.scsi_Status, SCSI_STATUS_GOOD);
    EXPECT_EQ(request.command.scsi_CmdActual, 12);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{9, 8, 7, 6}));
}

TEST_F(SgIoDeviceTest, DirectionFollowsFlagsAndLength) {
    DeviceRequest& request = Opened();
    Bytes none;
    Bytes page(8);
    // An empty buffer means no data phase, whatever the flags say, and the header must then carry
    // no data pointer.
    request.Scsi({0x00, 0, 0, 0, 0, 0}, none);
    request.Scsi({0x55, 0x10, 0, 0, 0, 0, 0, 0, 8, 0}, page, SCSIF_WRITE | SCSIF_AUTOSENSE);
    ASSERT_EQ(host_.seen.size(), 2u);
    EXPECT_EQ(host_.seen[0].direction, SG_DXFER_NONE);
    EXPECT_EQ(host_.seen[0].data, nullptr);
    EXPECT_EQ(host_.seen[1].direction, SG_DXFER_TO_DEV);
}

TEST_F(SgIoDeviceTest, CheckConditionBringsTheSenseBack) {
    DeviceRequest& request = Opened();
    Bytes sense(18);
    sense[0] = 0x70;
    sense[2] = 0x02;
    sense[7] = 10;
    sense[12] = 0x3A;
    // The fake sets the residue to all 804 bytes, hence the expected scsi_Actual of 0.
    Queue(CheckConditionWith(sense));
    Bytes toc(804);
    EXPECT_EQ(request.Scsi({0x43, 0, 0, 0, 0, 0, 0, 3, 0x24, 0}, toc), HFERR_BadStatus);
    EXPECT_EQ(request.command.scsi_Status, SCSI_STATUS_CHECK_CONDITION);
    EXPECT_EQ(request.command.scsi_SenseActual, 18);
    EXPECT_EQ(Bytes(request.sense.begin(), request.sense.begin() + 18), sense);
    EXPECT_EQ(request.command.scsi_Actual, 0u);
}

// A transfer longer than an int still counts what arrived.
TEST(SgIoHeader, CountsTransfersBeyondTwoGiB) {
    // The length of 3221225472 does not fit an int, so the subtraction must be unsigned. With a
    // residue of 4096 the count is 3221221376; a negative residue counts as 0 and must not add to
    // the length.
    for (const int resid : {0, 4096, -1}) {
        sg_io_hdr_t header{};
        header.dxfer_len = 0xC000'0000u;
        header.resid = resid;
        EXPECT_EQ(drive::InterpretSgIoHeader(header, 0).actual, 0xC000'0000u - unsigned(std::max(resid, 0)))
            << "resid " << resid;
    }
}

struct TransportCase {
    const char* name;
    // The errno of the ioctl itself. The cases with one leave the three statuses below at 0.
    int ioctlError;
    unsigned short hostStatus;
    unsigned short driverStatus;
    unsigned char status;
    BYTE ioError;
};

class SgIoOutcomes : public SgIoDeviceTest, public ::testing::WithParamInterface<TransportCase> {};

TEST_P(SgIoOutcomes, BecomeTheRightIoError) {
    const TransportCase c = GetParam();
    DeviceRequest& request = Opened();
    // Only the first command gets this answer. A second try would meet the standing GOOD and
    // return 0, so each error case also shows that its outcome is not retried.
    Queue([c](sg_io_hdr_t& header) {
        header.host_status = c.hostStatus;
        header.driver_status = c.driverStatus;
        header.status = c.status;
        return c.ioctlError;
    });
    Bytes data(16);
    EXPECT_EQ(request.Scsi({0x12, 0, 0, 0, 16, 0}, data), c.ioError);
    // No sense is reported for the Busy case either: a bad status alone does not mean that sense
    // came with it.
    EXPECT_EQ(request.command.scsi_SenseActual, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgIoOutcomes,
    ::testing::Values(TransportCase{"DeviceGone", ENODEV, 0, 0, 0, HFERR_SelTimeout},
                      TransportCase{"CommandNotAllowed", EPERM, 0, 0, 0, IOERR_NOCMD},
                      TransportCase{"TransferTooLarge", ENOMEM, 0, 0, 0, IOERR_BADLENGTH},
                      TransportCase{"BadBuffer", EFAULT, 0, 0, 0, IOERR_BADADDRESS},
                      TransportCase{"OtherIoctlFailure", EIO, 0, 0, 0, HFERR_Phase},
                      TransportCase{"NoConnection", 0, drive::sgio::kHostNoConnect, 0, 0, HFERR_SelTimeout},
                      TransportCase{"HostTimeout", 0, drive::sgio::kHostTimeOut, 0, 0, HFERR_SelTimeout},
                      TransportCase{"DriverTimeout", 0, 0, drive::sgio::kDriverTimeout, 0, HFERR_SelTimeout},
                      TransportCase{"BusReset", 0, drive::sgio::kHostReset, 0, 0, IOERR_ABORTED},
                      TransportCase{"HostError", 0, 0x07, 0, 0, HFERR_Phase},
                      TransportCase{"Busy", 0, 0, 0, 0x08, HFERR_BadStatus}, TransportCase{"Good", 0, 0, 0, 0, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The length is checked before the transport is used, so the 17 bytes are not even tried in a
// shorter form.
TEST_F(SgIoDeviceTest, OverlongCommandNeverReachesTheHost) {
    DeviceRequest& request = Opened();
    Bytes data(4);
    EXPECT_EQ(request.Scsi(Bytes(17, 0), data), IOERR_BADLENGTH);
    EXPECT_TRUE(host_.seen.empty());
}

// Reads larger than the host takes at once, on a USB-like drive.
struct SplitCase {
    const char* name;
    Bytes cdb;
    std::uint32_t blocks;
    // Everything the command returns for one block: 2448 is 2352 bytes of audio and 96 of
    // sub-channel; 2664 is 2352, 296 of error flags and block error bytes, and 16 of Q
    // sub-channel.
    std::uint32_t blockBytes;
    std::size_t limit;
};

// Lets a failing case print its name instead of the raw bytes of the structure. The other case
// types do the same.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SgIoSplitReads : public SgIoDeviceTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SgIoSplitReads, ArriveWholeAndInOrderInOneResult) {
    const SplitCase c = GetParam();
    host_.transferLimit = c.limit;
    // Standing rather than queued, because the number of pieces differs from case to case.
    host_.standing = ReadsFromDisc(c.blockBytes);
    DeviceRequest& request = Opened();
    Bytes data(std::size_t(c.blocks) * c.blockBytes);
    ASSERT_EQ(request.Scsi(c.cdb, data), 0);

    EXPECT_EQ(request.command.scsi_Actual, data.size());
    EXPECT_EQ(request.Std()->io_Actual, data.size());
    EXPECT_TRUE(data == DiscBlocks(1000, c.blocks, c.blockBytes)) << "bytes missing or out of order";
    // Whole blocks only, rounded down: 65536 / 2664 gives 24 blocks a piece.
    const std::uint32_t perPiece = std::uint32_t(c.limit / c.blockBytes);
    // Rounded up for the last, shorter piece: 75 blocks at 24 a piece make (75 + 23) / 24 = 4
    // commands, the last with 3 blocks.
    ASSERT_EQ(host_.seen.size(), (c.blocks + perPiece - 1) / perPiece);
    std::uint32_t done = 0;
    // Each piece must start where the one before ended, both on the disc and in the caller's
    // buffer, and ask for exactly as many bytes as its blocks need.
    for (const SeenHeader& piece : host_.seen) {
        EXPECT_EQ(drive::mmc::LoadBigEndian32(&piece.cdb[2]), 1000 + done);
        EXPECT_EQ(piece.data, data.data() + std::size_t(done) * c.blockBytes);
        EXPECT_EQ(piece.dataLength, BlocksAsked(piece.cdb) * c.blockBytes);
        // The expected sector type has to stay in every piece, or later pieces could be read under
        // another rule than the first.
        EXPECT_EQ(piece.cdb[1], c.cdb[1]);
        done += BlocksAsked(piece.cdb);
    }
    EXPECT_EQ(done, c.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgIoSplitReads,
    ::testing::Values(SplitCase{"OneSecondOfAudio", ReadCdOf(1000, 150, 0x10, 0), 150, 2352, kUsbBridgeLimit},
                      SplitCase{"TwoSecondsOfAudio", ReadCdOf(1000, 300, 0x10, 0), 300, 2352, kUsbBridgeLimit},
                      SplitCase{"AudioWithSubChannel", ReadCdOf(1000, 150, 0x10, 0x01), 150, 2448, kUsbBridgeLimit},
                      SplitCase{"AudioWithErrorFlags", ReadCdOf(1000, 75, 0xF8 | 0x04, 0x02), 75, 2664, 64 * 1024},
                      SplitCase{"DataBlocks", Read10Of(1000, 100), 100, 2048, 64 * 1024}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Commands whose blocks the device cannot size go whole, and the host
// refuses them as it always did.
struct WholeCase {
    const char* name;
    Bytes cdb;
    std::size_t dataLength;
};

void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.name; }

class SgIoUnsplittable : public SgIoDeviceTest, public ::testing::WithParamInterface<WholeCase> {};

// The single command is over the limit, so the fake refuses it with EIO, which becomes
// HFERR_Phase. Splitting would show as more than one command, or as a changed command or length.
TEST_P(SgIoUnsplittable, GoWhole) {
    const WholeCase c = GetParam();
    host_.transferLimit = kUsbBridgeLimit;
    DeviceRequest& request = Opened();
    Bytes data(c.dataLength);
    EXPECT_EQ(request.Scsi(c.cdb, data), HFERR_Phase);
    ASSERT_EQ(host_.seen.size(), 1u);
    EXPECT_EQ(host_.seen[0].cdb, c.cdb);
    EXPECT_EQ(host_.seen[0].dataLength, data.size());
}

// Zero in byte 1 allows any type of sector, so the command alone no longer says how long a frame
// is.
Bytes AnySectorReadCd(std::uint32_t frames) {
    Bytes cdb = ReadCdOf(0, frames, 0x10, 0);
    cdb[1] = 0;
    return cdb;
}

// In the third case the buffer gives no help either: 352900 bytes do not divide evenly by 150
// frames. In the last one the command asks for 352800 bytes but the buffer has only 350448. The
// 0x16 in the second sets both error field bits, a reserved combination.
INSTANTIATE_TEST_SUITE_P(
    Cases, SgIoUnsplittable,
    ::testing::Values(WholeCase{"VendorRead", {0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 150, 0, 0}, 150 * 2352},
                      WholeCase{"ReservedErrorFields", ReadCdOf(0, 150, 0x16, 0), 150 * 2646},
                      WholeCase{"UnknownSectorSize", AnySectorReadCd(150), 150 * 2352 + 100},
                      WholeCase{"BufferShortOfTheFrames", ReadCdOf(0, 150, 0x10, 0), 149 * 2352}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A piece that fails or falls short ends the read with what arrived before.
struct BrokenPieceCase {
    const char* name;
    Answer second;
    BYTE ioError;
    // Counted from the start of the read: 62 is the whole first piece of 52 and ten frames of the
    // second.
    std::uint32_t framesArrived;
    // 0 where no sense is expected.
    std::uint8_t senseKey;
};

void PrintTo(const BrokenPieceCase& c, std::ostream* out) { *out << c.name; }

class SgIoBrokenPieces : public SgIoDeviceTest, public ::testing::WithParamInterface<BrokenPieceCase> {};

TEST_P(SgIoBrokenPieces, EndTheReadWithWhatArrived) {
    const BrokenPieceCase c = GetParam();
    host_.transferLimit = kUsbBridgeLimit;  // pieces of 52, 52 and 46 frames
    Queue(ReadsFromDisc(2352));
    // Meets the second piece. A third would find no answer queued and succeed, and the count of
    // commands seen would give it away.
    Queue(c.second);
    DeviceRequest& request = Opened();
    Bytes data(150 * 2352);
    EXPECT_EQ(request.Scsi(ReadCdOf(1000, 150, 0x10, 0), data), c.ioError);

    EXPECT_EQ(host_.seen.size(), 2u) << "no piece after the broken one";
    EXPECT_EQ(request.command.scsi_Actual, c.framesArrived * 2352);
    EXPECT_EQ(request.Std()->io_Actual, c.framesArrived * 2352);
    EXPECT_TRUE(Bytes(data.begin(), data.begin() + c.framesArrived * 2352) == DiscBlocks(1000, c.framesArrived, 2352));
    EXPECT_EQ(request.command.scsi_SenseActual != 0, c.senseKey != 0);
    EXPECT_EQ(request.sense[2], c.senseKey);
}

// Delivers ten frames of a longer transfer and then ends as the given answer does. The transfer
// must be at least ten frames long.
Answer TenFramesThen(Answer end) {
    return [end](sg_io_hdr_t& header) {
        FillFromDisc(header, 2352, 10);
        // Must run before the residue is set, since CheckConditionWith sets it to the whole
        // length. For a piece of 52 frames the residue becomes 42 * 2352 = 98784, which leaves the
        // 23520 bytes of ten frames.
        const int error = end(header);
        header.resid = int(header.dxfer_len - 10 * 2352);
        return error;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgIoBrokenPieces,
    ::testing::Values(BrokenPieceCase{"UnreadableFrame",
                                      TenFramesThen(CheckConditionWith(FixedSense(0x03, 0x11, 0x00))), HFERR_BadStatus,
                                      62, 0x03},
                      BrokenPieceCase{"ShortTransfer", TenFramesThen(GoodWith({}, 0)), 0, 62, 0},
                      BrokenPieceCase{"BusReset",
                                      [](sg_io_hdr_t& header) {
                                          // The residue is left as it was, yet only the 52 frames
                                          // of the first piece are expected: a piece lost to a
                                          // host error adds nothing to the count.
                                          header.host_status = drive::sgio::kHostReset;
                                          return 0;
                                      },
                                      IOERR_ABORTED, 52, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A read the drive refuses ten frames into a piece: the frames before the
// refused one and the drive's sense, INFORMATION included, reach the caller
// as the drive sent them, the sense cut at the caller's 20 bytes.
struct RefusedReadCase {
    const char* name;
    std::uint32_t piecesBefore;  // whole pieces of 52 frames read before the refused one
    // A function, because the sense names the refused frame, whose address depends on
    // piecesBefore.
    std::function<Bytes(std::uint32_t refusedFrame)> sense;
    UWORD senseArrived;
};

void PrintTo(const RefusedReadCase& c, std::ostream* out) { *out << c.name; }

class SgIoRefusedReads : public SgIoDeviceTest, public ::testing::WithParamInterface<RefusedReadCase> {};

TEST_P(SgIoRefusedReads, BringTheFramesBeforeAndTheDrivesSense) {
    const RefusedReadCase& c = GetParam();
    // With no piece before, the limit is off and all 150 frames go in one SG_IO; the refusal then
    // falls inside an unsplit read.
    host_.transferLimit = c.piecesBefore == 0 ? 0 : kUsbBridgeLimit;  // pieces of 52, 52 and 46 frames
    const std::uint32_t framesBefore = 52 * c.piecesBefore + 10;
    // With one piece before, 62 frames arrive and the refused frame is 1062; without, it is frame
    // 1010.
    const Bytes sense = c.sense(1000 + framesBefore);
    for (std::uint32_t piece = 0; piece < c.piecesBefore; ++piece) Queue(ReadsFromDisc(2352));
    Queue(TenFramesThen(CheckConditionWith(sense)));
    DeviceRequest& request = Opened();
    Bytes data(150 * 2352);
    EXPECT_EQ(request.Scsi(ReadCdOf(1000, 150, 0x10, 0), data), HFERR_BadStatus);

    EXPECT_EQ(request.command.scsi_Status, SCSI_STATUS_CHECK_CONDITION);
    EXPECT_EQ(request.command.scsi_Actual, framesBefore * 2352);
    EXPECT_TRUE(Bytes(data.begin(), data.begin() + framesBefore * 2352) == DiscBlocks(1000, framesBefore, 2352));
    // An ASSERT, since the comparison below takes this many bytes from the caller's sense buffer.
    ASSERT_EQ(request.command.scsi_SenseActual, c.senseArrived);
    EXPECT_EQ(Bytes(request.sense.begin(), request.sense.begin() + c.senseArrived),
              Bytes(sense.begin(), sense.begin() + c.senseArrived));
}

Bytes IllegalModeAt(std::uint32_t frame) {
    Bytes sense = FixedSense(0x05, 0x64, 0x00);
    // The top bit of byte 0 marks INFORMATION, bytes 3 to 6, as valid; without it the frame stored
    // there would mean nothing.
    sense[0] |= 0x80;
    drive::mmc::StoreBigEndian32(&sense[3], frame);
    return sense;
}

Bytes LongIllegalModeAt(std::uint32_t frame) {
    Bytes sense = IllegalModeAt(frame);
    // 8 + 24 = 32 bytes in all: the 18 of the fixed part and 14 more. The caller has room for 20,
    // so of the extra bytes only 0xA0 and 0xA1 arrive.
    sense[7] = 24;
    for (std::uint8_t extra = 0; extra < 14; ++extra) sense.push_back(std::uint8_t(0xA0 + extra));
    return sense;
}

// The same report in descriptor format: a header of 8 bytes, then one information descriptor of
// 12. Its INFORMATION has 64 bits in bytes 12 to 19, so the frame goes into the lower half, from
// byte 16 on.
Bytes DescriptorIllegalModeAt(std::uint32_t frame) {
    Bytes sense = {0x72, 0x05, 0x64, 0x00, 0, 0, 0, 12, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0};
    sense.resize(20);
    drive::mmc::StoreBigEndian32(&sense[16], frame);
    return sense;
}

INSTANTIATE_TEST_SUITE_P(Cases, SgIoRefusedReads,
                         ::testing::Values(RefusedReadCase{"FixedSense", 0, IllegalModeAt, 18},
                                           RefusedReadCase{"SenseLongerThanTheBuffer", 0, LongIllegalModeAt, 20},
                                           RefusedReadCase{"DescriptorSense", 0, DescriptorIllegalModeAt, 20},
                                           RefusedReadCase{"InALaterPiece", 1, IllegalModeAt, 18}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SgIoDeviceTest, ReadsThatTimeOutFailOnceWithoutRetry) {
    host_.transferLimit = kUsbBridgeLimit;
    // Standing, so a retry or a further piece would time out too and show up in the count of
    // commands.
    host_.standing = [](sg_io_hdr_t& header) {
        header.host_status = drive::sgio::kHostTimeOut;
        return 0;
    };
    DeviceRequest& request = Opened();
    Bytes data(150 * 2352);
    EXPECT_EQ(request.Scsi(ReadCdOf(0, 150, 0x10, 0), data), HFERR_SelTimeout);
    EXPECT_EQ(host_.seen.size(), 1u) << "the timeout has already been waited out once";
    EXPECT_EQ(request.command.scsi_Actual, 0u);
}

// AbortIO cannot cut off the SG_IO under way, but no piece follows it.
TEST_F(SgIoDeviceTest, AbortIOEndsASplitReadAfterThePieceUnderWay) {
    host_.transferLimit = kUsbBridgeLimit;
    // Shared pointers because std::function needs a callable that can be copied, and a promise
    // cannot be.
    auto started = std::make_shared<std::promise<void>>();
    auto proceed = std::make_shared<std::promise<void>>();
    Queue([started, proceed](sg_io_hdr_t& header) {
        started->set_value();
        // Holds the first piece inside SG_IO until the test has called AbortIO, so the order of
        // the two does not depend on timing.
        proceed->get_future().wait();
        FillFromDisc(header, 2352, header.dxfer_len / 2352);
        return 0;
    });
    DeviceRequest& request = Opened();
    Bytes data(150 * 2352);
    request.PrepareScsi(ReadCdOf(1000, 150, 0x10, 0), data);
    exec::SendIO(request.Io());
    // Without this wait the abort could come before the first piece had begun, and the test would
    // no longer show what happens to a piece under way.
    started->get_future().wait();
    exec::AbortIO(request.Io());
    proceed->set_value();
    EXPECT_EQ(exec::WaitIO(request.Io()), IOERR_ABORTED);
    EXPECT_EQ(host_.seen.size(), 1u);
    // The aborted request still reports the piece that was completed, 122304 bytes.
    EXPECT_EQ(request.command.scsi_Actual, 52u * 2352);
}

// What a drive reports after a disc change or while spinning a disc up is
// asked again, a bounded number of times; anything else is the caller's.
struct PassingCase {
    const char* name;
    Bytes sense;
    unsigned times;  // the drive answers so before it is good
    BYTE ioError;
    // The first command and its retries together.
    std::size_t commandsSent;
};

void PrintTo(const PassingCase& c, std::ostream* out) { *out << c.name; }

class SgIoPassingConditions : public SgIoDeviceTest, public ::testing::WithParamInterface<PassingCase> {};

TEST_P(SgIoPassingConditions, AreRetriedWithinBounds) {
    const PassingCase c = GetParam();
    for (unsigned time = 0; time < c.times; ++time) Queue(CheckConditionWith(c.sense));
    // What the drive says once the queued conditions are used up. One retry too many would reach
    // it and turn an expected error into success.
    host_.standing = GoodWith({1, 2, 3, 4}, 804 - 4);
    DeviceRequest& request = Opened();
    Bytes toc(804);
    EXPECT_EQ(request.Scsi({0x43, 0, 0, 0, 0, 0, 0, 3, 0x24, 0}, toc), c.ioError);
    EXPECT_EQ(host_.seen.size(), c.commandsSent);
    if (c.ioError == 0) {
        EXPECT_EQ(request.command.scsi_Actual, 4u);
        // Sense from the earlier tries must not remain in the result of the one that succeeded.
        EXPECT_EQ(request.command.scsi_SenseActual, 0);
    } else {
        // The comparison takes 18 bytes, so a case that ends in an error needs fixed sense of that
        // length.
        EXPECT_EQ(Bytes(request.sense.begin(), request.sense.begin() + 18), c.sense);
    }
}

// Key, code and qualifier follow each other in bytes 1 to 3 here, unlike in the fixed format, so
// the device has to look at the format before it can recognise the condition.
Bytes DescriptorSense(std::uint8_t key, std::uint8_t code, std::uint8_t qualifier) {
    return {0x72, key, code, qualifier, 0, 0, 0, 0};
}

// Taken from the device, so the endless cases follow its bounds: one first try and all the retries
// fail, which makes the bound plus 1 both the answers queued and the commands sent.
constexpr unsigned kUnitAttentions = drive::kUnitAttentionRetries;
constexpr unsigned kBecomingReady = drive::kBecomingReadyRetries;

INSTANTIATE_TEST_SUITE_P(
    Cases, SgIoPassingConditions,
    ::testing::Values(PassingCase{"DiscChanged", FixedSense(0x06, 0x28, 0x00), 1, 0, 2},
                      PassingCase{"DiscChangedDescriptorSense", DescriptorSense(0x06, 0x28, 0x00), 1, 0, 2},
                      PassingCase{"BecomingReady", FixedSense(0x02, 0x04, 0x01), 3, 0, 4},
                      PassingCase{"EndlessUnitAttention", FixedSense(0x06, 0x29, 0x00), kUnitAttentions + 1,
                                  HFERR_BadStatus, kUnitAttentions + 1},
                      PassingCase{"NeverReady", FixedSense(0x02, 0x04, 0x01), kBecomingReady + 1, HFERR_BadStatus,
                                  kBecomingReady + 1},
                      PassingCase{"NoDisc", FixedSense(0x02, 0x3A, 0x00), 1, HFERR_BadStatus, 1},
                      PassingCase{"UnreadableDisc", FixedSense(0x03, 0x11, 0x00), 1, HFERR_BadStatus, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SgIoDeviceTest, EjectUnlocksTheTrayThenEjects) {
    DeviceRequest& request = Opened();
    // A length of 1 ejects and 0 loads. Only the eject is preceded by the command that allows
    // removal.
    EXPECT_EQ(request.Command(TD_EJECT, 1), 0);
    ASSERT_EQ(host_.seen.size(), 2u);
    EXPECT_EQ(host_.seen[0].cdb, (Bytes{0x1E, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host_.seen[1].cdb, (Bytes{0x1B, 0, 0, 0, 0x02, 0}));
    EXPECT_EQ(host_.seen[1].direction, SG_DXFER_NONE);
    // Moving the tray gets the tray timeout, not the one of ordinary commands.
    EXPECT_EQ(host_.seen[1].timeout, 5678u);

    // Empties the record so that the load's command is the first in it.
    host_.seen.clear();
    EXPECT_EQ(request.Command(TD_EJECT, 0), 0);
    ASSERT_EQ(host_.seen.size(), 1u);
    EXPECT_EQ(host_.seen[0].cdb, (Bytes{0x1B, 0, 0, 0, 0x03, 0}));
}

TEST_F(SgIoDeviceTest, RefusedEjectsSayWhy) {
    DeviceRequest& request = Opened();
    Bytes locked(18);
    locked[0] = 0x70;
    locked[2] = 0x05;
    locked[12] = 0x53;
    locked[13] = 0x02;
    // Answers the unlocking command, so that the refusal queued next meets the eject itself.
    Queue(GoodWith({}, 0));
    Queue(CheckConditionWith(locked));
    EXPECT_EQ(request.Command(TD_EJECT, 1), TDERR_DriveInUse);

    Queue(GoodWith({}, 0));
    // The same step fails in the transport this time, and the error must name the missing drive
    // and not a tray in use.
    Queue([](sg_io_hdr_t&) { return ENODEV; });
    EXPECT_EQ(request.Command(TD_EJECT, 1), HFERR_SelTimeout);
}

// The real transport on files that are no drives: a missing device file
// fails the open with a reason; a plain file opens but refuses SG_IO.
TEST(SgIoRealTransport, RunsTheSamePathOnFilesThatAreNoDrives) {
    drivetest::TempDirectory folder;
    drive::SgIoOptions options;
    // Unit 0 becomes "sr0" in the temporary folder, which does not exist, and unit 1 becomes
    // "sr1", which the test writes before it opens it.
    options.devicePrefix = (folder / "sr").string();
    drive::DriveSgIo host([] { return std::make_unique<drive::LinuxSgIoTransport>(); }, options);
    Device* record = exec::AddDevice("test-real-sgio.device", &host);
    {
        DeviceRequest missing;
        EXPECT_EQ(missing.Open("test-real-sgio.device", 0), IOERR_OPENFAIL);
        EXPECT_NE(host.LastOpenFailure().find("no such drive"), std::string::npos) << host.LastOpenFailure();

        drivetest::WriteFile(folder / "sr1", "not a drive");
        DeviceRequest plain;
        ASSERT_EQ(plain.Open("test-real-sgio.device", 1), 0);
        Bytes data(36);
        // The kernel refuses the ioctl on a plain file, with an errno that has no io_Error of its
        // own and so ends as HFERR_Phase.
        EXPECT_EQ(plain.Scsi({0x12, 0, 0, 0, 36, 0}, data), HFERR_Phase);
    }
    // Both requests have gone out of scope by now, so nothing is open on the device when it is
    // removed.
    exec::RemoveDevice(record);
}

}  // namespace
