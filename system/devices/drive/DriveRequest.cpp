#include "system/devices/drive/DriveRequest.h"

#include "system/devices/Trackdisk.h"

#include <array>

namespace drive {
namespace {

ScsiResult SendOwnCommand(ScsiTarget& target, std::array<std::uint8_t, 6> cdb) {
    ScsiCommandView command;
    command.cdb = cdb;
    return target.Execute(command);
}

// A refused eject of a locked tray says the drive is in use; any other
// refusal is unspecific.
BYTE EjectError(const ScsiResult& result) {
    if (result.transport != DeliveryOutcome::Delivered) return TransportError(result.transport);
    if (result.status == SCSI_STATUS_GOOD) return 0;
    if (result.Key() == mmc::SenseKey::IllegalRequest &&
        result.AdditionalSenseCode() == mmc::kMediumRemovalPrevented.code) {
        return TDERR_DriveInUse;
    }
    return TDERR_NotSpecified;
}

BYTE Eject(IOStdReq* request, ScsiTarget& target) {
    request->io_Actual = 0;
    if (request->io_Length == 0) {
        return EjectError(
            SendOwnCommand(target, {mmc::kStartStopUnit, 0, 0, 0, mmc::kStartStopLoadEject | mmc::kStartStopStart, 0}));
    }
    // The host may hold the tray locked; a drive refuses to eject until it
    // is allowed again.
    SendOwnCommand(target, {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0, 0});
    return EjectError(SendOwnCommand(target, {mmc::kStartStopUnit, 0, 0, 0, mmc::kStartStopLoadEject, 0}));
}

BYTE RunScsiCommand(IOStdReq* request, ScsiTarget& target) {
    ScsiCommandView command;
    if (const BYTE error = ViewScsiCommand(request, command)) return error;
    return CompleteScsiCommand(request, command, target.Execute(command));
}

}  // namespace

void PerformDriveRequest(IORequest* request, ScsiTarget& target) {
    auto* standard = reinterpret_cast<IOStdReq*>(request);
    switch (request->io_Command) {
    case HD_SCSICMD: request->io_Error = RunScsiCommand(standard, target); break;
    case TD_EJECT: request->io_Error = Eject(standard, target); break;
    default: request->io_Error = IOERR_NOCMD; break;
    }
}

}  // namespace drive
