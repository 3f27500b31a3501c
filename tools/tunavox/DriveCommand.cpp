/*
 * Wraps a command block in an HD_SCSICMD request, runs it and returns the error, reply size and
 * sense by value. The SCSICmd and the sense buffer are locals that the request points to, which
 * works because DoIO waits for the command to finish.
 */
#include "tools/tunavox/DriveCommand.h"

#include "system/devices/Scsi.h"

#include <algorithm>

namespace tunavox::tool {

ScsiOutcome SendCommand(IOStdReq* request, std::span<UBYTE> command, std::span<std::uint8_t> data, Transfer direction) {
    ScsiOutcome outcome;
    SCSICmd scsi{};
    scsi.scsi_Data = reinterpret_cast<UWORD*>(data.data());
    scsi.scsi_Length = ULONG(data.size());
    scsi.scsi_Command = command.data();
    scsi.scsi_CmdLength = UWORD(command.size());
    scsi.scsi_Flags = UBYTE((direction == Transfer::FromDrive ? SCSIF_READ : SCSIF_WRITE) | SCSIF_AUTOSENSE);
    scsi.scsi_SenseData = outcome.sense.data();
    scsi.scsi_SenseLength = UWORD(outcome.sense.size());
    request->io_Command = HD_SCSICMD;
    request->io_Data = &scsi;
    request->io_Length = sizeof scsi;
    outcome.error = exec::DoIO(reinterpret_cast<IORequest*>(request));
    // Both counts are capped at their buffer's size, so a span made from them, as Sense() does,
    // stays inside it.
    outcome.replyBytes = std::min<std::size_t>(scsi.scsi_Actual, data.size());
    outcome.senseBytes = std::min<std::size_t>(scsi.scsi_SenseActual, outcome.sense.size());
    return outcome;
}

}  // namespace tunavox::tool
