// What a drive device does with a request, over any SCSI target: HD_SCSICMD
// runs the request's SCSICmd; TD_EJECT unlocks the tray and ejects (io_Length
// 1) or loads (io_Length 0) with START STOP UNIT; other commands are
// IOERR_NOCMD.
#pragma once

#include "system/devices/drive/ScsiTarget.h"

namespace drive {

// Sets io_Error (and the SCSICmd's results) of request.
void PerformDriveRequest(IORequest* request, ScsiTarget& target);

}  // namespace drive
