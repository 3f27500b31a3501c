// How a command's outcome lands in the caller's SCSICmd and io_Error.
#include "system/devices/drive/ScsiRequest.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using drive::DeliveryOutcome;
using drive::ScsiResult;

// Each test starts from a valid read request: SetUp links io_Data to the command record, and the
// record to the data, CDB and sense buffers. Tests then alter single fields and either complete
// the request with a chosen ScsiResult or check how it is refused. The fixture is built anew for
// each test, so no alteration carries over.
class ScsiRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        command.scsi_Data = reinterpret_cast<UWORD*>(data.data());
        command.scsi_Length = ULONG(data.size());
        command.scsi_Command = cdb.data();
        command.scsi_CmdLength = UWORD(cdb.size());
        command.scsi_Flags = SCSIF_READ | SCSIF_AUTOSENSE;
        command.scsi_SenseData = sense.data();
        command.scsi_SenseLength = 20;
        // The marker shows how far a sense copy went: a byte still 0xEE was not written.
        sense.fill(0xEE);
        request.io_Command = HD_SCSICMD;
        request.io_Data = &command;
        request.io_Length = sizeof(SCSICmd);
    }

    // Views the request afresh on each call, so a test may change the flags or lengths in the
    // command between two completions.
    BYTE Complete(const ScsiResult& result) {
        drive::ScsiCommandView view;
        EXPECT_EQ(drive::ViewScsiCommand(&request, view), 0);
        return drive::CompleteScsiCommand(&request, view, result);
    }

    std::array<std::uint8_t, 64> data{};
    std::array<UBYTE, 12> cdb{0xBE, 0x04};
    std::array<UBYTE, 40> sense{};
    SCSICmd command{};
    IOStdReq request{};
};

TEST_F(ScsiRequestTest, GoodStatusReportsTheBytesMoved) {
    EXPECT_EQ(Complete(ScsiResult::Good(40)), 0);
    EXPECT_EQ(command.scsi_Actual, 40u);
    EXPECT_EQ(command.scsi_CmdActual, 12);
    EXPECT_EQ(command.scsi_Status, SCSI_STATUS_GOOD);
    EXPECT_EQ(command.scsi_SenseActual, 0);
    EXPECT_EQ(request.io_Actual, 40u);
    EXPECT_EQ(sense[0], 0xEE) << "sense untouched";

    EXPECT_EQ(Complete(ScsiResult::Good(1000)), 0);
    EXPECT_EQ(command.scsi_Actual, 64u) << "never more than the buffer";
}

// The sense data is 18 bytes long. The 20-byte limit lets all of it through and leaves byte 18
// alone; a limit of 8 cuts it, and scsi_SenseActual then reports the 8 bytes copied.
TEST_F(ScsiRequestTest, CheckConditionBringsSenseUpToTheBufferLength) {
    const auto result = ScsiResult::CheckCondition(drive::mmc::SenseKey::NotReady, drive::mmc::kMediumNotPresent);
    EXPECT_EQ(Complete(result), HFERR_BadStatus);
    EXPECT_EQ(command.scsi_Status, SCSI_STATUS_CHECK_CONDITION);
    EXPECT_EQ(command.scsi_SenseActual, 18);
    EXPECT_EQ(sense[2], 0x02);
    EXPECT_EQ(sense[12], 0x3A);
    EXPECT_EQ(sense[18], 0xEE);

    command.scsi_SenseLength = 8;
    sense.fill(0xEE);
    Complete(result);
    EXPECT_EQ(command.scsi_SenseActual, 8);
    EXPECT_EQ(sense[8], 0xEE);

    // The sense buffer and its length stay set, so the missing flag alone must stop the copy.
    command.scsi_Flags = SCSIF_READ;  // no autosense
    sense.fill(0xEE);
    EXPECT_EQ(Complete(result), HFERR_BadStatus);
    EXPECT_EQ(command.scsi_SenseActual, 0);
    EXPECT_EQ(sense[0], 0xEE);
}

// The raw status byte still reaches scsi_Status, so the caller can tell busy from a check
// condition although io_Error is the same.
TEST_F(ScsiRequestTest, OtherBadStatusesAreBadStatusWithoutSense) {
    ScsiResult busy;
    busy.status = 0x08;
    EXPECT_EQ(Complete(busy), HFERR_BadStatus);
    EXPECT_EQ(command.scsi_Status, 0x08);
    EXPECT_EQ(command.scsi_SenseActual, 0);
}

TEST_F(ScsiRequestTest, CommandsThatGotNoStatusReportTheTransportError) {
    const std::vector<std::pair<DeliveryOutcome, BYTE>> cases = {
        {DeliveryOutcome::NoDevice, HFERR_SelTimeout}, {DeliveryOutcome::Timeout, HFERR_SelTimeout},
        {DeliveryOutcome::Aborted, IOERR_ABORTED},     {DeliveryOutcome::BusError, HFERR_Phase},
        {DeliveryOutcome::BadLength, IOERR_BADLENGTH}, {DeliveryOutcome::BadAddress, IOERR_BADADDRESS},
        {DeliveryOutcome::Refused, IOERR_NOCMD}};
    for (const auto& [transport, error] : cases) {
        SCOPED_TRACE(int(transport));
        EXPECT_EQ(Complete(ScsiResult::Failed(transport)), error);
        EXPECT_EQ(command.scsi_CmdActual, 0);
        EXPECT_EQ(command.scsi_Actual, 0u);
    }
}

// Each defect is put right, or made acceptable, before the next one is set, so every refusal has a
// single cause. The null data pointer stays, as a zero scsi_Length makes it valid.
TEST_F(ScsiRequestTest, RequestsWithoutAUsableRecordAreRefused) {
    drive::ScsiCommandView view;
    request.io_Length = 10;
    EXPECT_EQ(drive::ViewScsiCommand(&request, view), IOERR_BADLENGTH);
    request.io_Length = sizeof(SCSICmd);
    command.scsi_Command = nullptr;
    EXPECT_EQ(drive::ViewScsiCommand(&request, view), IOERR_BADADDRESS);
    command.scsi_Command = cdb.data();
    command.scsi_Data = nullptr;
    EXPECT_EQ(drive::ViewScsiCommand(&request, view), IOERR_BADADDRESS);
    command.scsi_Length = 0;
    EXPECT_EQ(drive::ViewScsiCommand(&request, view), 0) << "no data, no buffer needed";
    request.io_Data = nullptr;
    EXPECT_EQ(drive::ViewScsiCommand(&request, view), IOERR_BADADDRESS);
}

}  // namespace
