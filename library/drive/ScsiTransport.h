// Sends one SCSI command through a drive request and waits for it.
#pragma once

#include "platform/Records.h"

struct TunavoxBase;

// flags for every command the library sends: read data, fetch sense data.
inline constexpr UBYTE kScsiReadWithSense = SCSIF_READ | SCSIF_AUTOSENSE;

// 0 when the command completed, -1 when the request has no device, otherwise
// the device's io_Error widened as a signed byte. The request is left with
// io_Command HD_SCSICMD, io_Length 30 and io_Data at a record of this call.
LONG DoSCSICmd(TunavoxBase* base, IOStdReq* request, UBYTE* command, UWORD commandLength, void* data, ULONG dataLength,
               UBYTE flags);
