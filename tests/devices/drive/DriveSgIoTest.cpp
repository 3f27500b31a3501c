// The host drive's translation from a request to sg_io_hdr and back to
// io_Error, against a fake SG_IO transport; and the real transport's path on
// files that are no drives.
#include "DeviceRequest.h"
#include "DriveTestSupport.h"

#include "system/devices/drive/DriveSgIo.h"
#include "system/devices/drive/LinuxSgIoTransport.h"
#include "system/devices/drive/SgIoTranslation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

namespace {

using drivetest::DeviceRequest;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// What the fake saw of one SG_IO.
struct SeenHeader {
    int interfaceId;
    int direction;
    Bytes cdb;
    unsigned dataLength;
    void* data;
    unsigned senseRoom;
    bool hasSenseBuffer;
    unsigned timeout;
};

using Answer = std::function<int(sg_io_hdr_t&)>;

// Shared by the test and every transport the device makes.
struct FakeHost {
    std::mutex mutex;
    std::vector<std::string> opened;
    int closes = 0;
    int openError = 0;
    std::vector<SeenHeader> seen;
    std::deque<Answer> answers;  // one per SG_IO; none left: GOOD, all data moved
};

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
            host_.seen.push_back({header.interface_id, header.dxfer_direction,
                                  Bytes(header.cmdp, header.cmdp + header.cmd_len), header.dxfer_len, header.dxferp,
                                  header.mx_sb_len, header.sbp != nullptr, header.timeout});
            if (!host_.answers.empty()) {
                answer = std::move(host_.answers.front());
                host_.answers.pop_front();
            }
        }
        return answer ? answer(header) : 0;
    }

private:
    FakeHost& host_;
};

Answer GoodWith(Bytes data, int resid) {
    return [data, resid](sg_io_hdr_t& header) {
        const std::size_t count = std::min<std::size_t>(data.size(), header.dxfer_len);
        if (count != 0) std::memcpy(header.dxferp, data.data(), count);
        header.resid = resid;
        return 0;
    };
}

Answer CheckConditionWith(Bytes sense) {
    return [sense](sg_io_hdr_t& header) {
        header.status = SCSI_STATUS_CHECK_CONDITION;
        header.masked_status = SCSI_STATUS_CHECK_CONDITION >> 1;
        header.driver_status = drive::sgio::kDriverSense;
        header.resid = int(header.dxfer_len);
        std::memcpy(header.sbp, sense.data(), sense.size());
        header.sb_len_wr = static_cast<unsigned char>(sense.size());
        return 0;
    };
}

class SgIoDeviceTest : public ::testing::Test {
protected:
    static constexpr CONST_STRPTR kName = "test-sgio.device";

    void SetUp() override {
        drive::SgIoOptions options;
        options.commandTimeout = milliseconds(1234);
        options.trayTimeout = milliseconds(5678);
        options.devicePrefix = "/dev/fake-sr";
        device_ =
            std::make_unique<drive::DriveSgIo>([this] { return std::make_unique<FakeTransport>(host_); }, options);
        record_ = exec::AddDevice(kName, device_.get());
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override {
        request_.reset();
        exec::RemoveDevice(record_);
    }

    DeviceRequest& Opened() {
        request_ = std::make_unique<DeviceRequest>();
        EXPECT_EQ(request_->Open(kName, 2), 0);
        return *request_;
    }
    void Queue(Answer answer) {
        std::lock_guard lock(host_.mutex);
        host_.answers.push_back(std::move(answer));
    }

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
    EXPECT_EQ(host_.closes, 0);
    exec::CloseDevice(first.Io());
    EXPECT_EQ(host_.closes, 1);
}

TEST_F(SgIoDeviceTest, FailedOpenSaysWhy) {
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
    Queue(GoodWith({9, 8, 7, 6}, 2352 - 4));
    Bytes data(2352);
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
    Queue(CheckConditionWith(sense));
    Bytes toc(804);
    EXPECT_EQ(request.Scsi({0x43, 0, 0, 0, 0, 0, 0, 3, 0x24, 0}, toc), HFERR_BadStatus);
    EXPECT_EQ(request.command.scsi_Status, SCSI_STATUS_CHECK_CONDITION);
    EXPECT_EQ(request.command.scsi_SenseActual, 18);
    EXPECT_EQ(Bytes(request.sense.begin(), request.sense.begin() + 18), sense);
    EXPECT_EQ(request.command.scsi_Actual, 0u);
}

struct TransportCase {
    const char* name;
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
    Queue([c](sg_io_hdr_t& header) {
        header.host_status = c.hostStatus;
        header.driver_status = c.driverStatus;
        header.status = c.status;
        return c.ioctlError;
    });
    Bytes data(16);
    EXPECT_EQ(request.Scsi({0x12, 0, 0, 0, 16, 0}, data), c.ioError);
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

TEST_F(SgIoDeviceTest, OverlongCommandNeverReachesTheHost) {
    DeviceRequest& request = Opened();
    Bytes data(4);
    EXPECT_EQ(request.Scsi(Bytes(17, 0), data), IOERR_BADLENGTH);
    EXPECT_TRUE(host_.seen.empty());
}

TEST_F(SgIoDeviceTest, EjectUnlocksTheTrayThenEjects) {
    DeviceRequest& request = Opened();
    EXPECT_EQ(request.Command(TD_EJECT, 1), 0);
    ASSERT_EQ(host_.seen.size(), 2u);
    EXPECT_EQ(host_.seen[0].cdb, (Bytes{0x1E, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host_.seen[1].cdb, (Bytes{0x1B, 0, 0, 0, 0x02, 0}));
    EXPECT_EQ(host_.seen[1].direction, SG_DXFER_NONE);
    EXPECT_EQ(host_.seen[1].timeout, 5678u);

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
    Queue(GoodWith({}, 0));
    Queue(CheckConditionWith(locked));
    EXPECT_EQ(request.Command(TD_EJECT, 1), TDERR_DriveInUse);

    Queue(GoodWith({}, 0));
    Queue([](sg_io_hdr_t&) { return ENODEV; });
    EXPECT_EQ(request.Command(TD_EJECT, 1), HFERR_SelTimeout);
}

// The real transport on files that are no drives: a missing device file
// fails the open with a reason; a plain file opens but refuses SG_IO.
TEST(SgIoRealTransport, RunsTheSamePathOnFilesThatAreNoDrives) {
    drivetest::TempDirectory folder;
    drive::SgIoOptions options;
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
        EXPECT_EQ(plain.Scsi({0x12, 0, 0, 0, 36, 0}, data), HFERR_Phase);
    }
    exec::RemoveDevice(record);
}

}  // namespace
