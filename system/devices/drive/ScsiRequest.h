// The HD_SCSICMD side shared by every drive back-end: taking the SCSICmd out
// of a request, and the one place where a command's outcome becomes the
// record's status, sense and byte counts and the request's io_Error.
#pragma once

#include "system/devices/Scsi.h"
#include "system/devices/drive/ScsiResult.h"

#include <cstdint>
#include <span>

namespace drive {

enum class DataDirection { FromDrive, ToDrive };

struct ScsiCommandView {
    SCSICmd* record = nullptr;  // null for commands a device sends on its own
    std::span<const std::uint8_t> cdb;
    std::span<std::uint8_t> data;
    DataDirection direction = DataDirection::FromDrive;  // SCSIF_READ: from the drive
};

// The command carried by an HD_SCSICMD request. io_Error is IOERR_BADLENGTH
// when io_Length cannot hold a SCSICmd and IOERR_BADADDRESS when the record
// or its command block is missing; 0 when the view is usable.
BYTE ViewScsiCommand(IOStdReq* request, ScsiCommandView& view);

// Fills scsi_Actual, scsi_CmdActual, scsi_Status and, under SCSIF_AUTOSENSE
// after CHECK CONDITION, the sense buffer and scsi_SenseActual; sets
// io_Actual to the data bytes moved. Returns the io_Error for the request:
// 0 for GOOD, HFERR_BadStatus for any other status, and a transport error
// (see TransportError) when the command never got a status.
BYTE CompleteScsiCommand(IOStdReq* request, const ScsiCommandView& view, const ScsiResult& result);

// The io_Error of a command that never got a status.
BYTE TransportError(DeliveryOutcome transport);

}  // namespace drive
