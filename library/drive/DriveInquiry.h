// CDInfo and CDEject: the drive's identity, and ejecting its disc.
#pragma once

#include "platform/Records.h"
#include "tunavox/Records.h"

struct TunavoxBase;

// 0 with the record filled from INQUIRY; -1 without a device; otherwise the
// drive's io_Error. The record reads all zero after every failure.
LONG CDInfo(TunavoxBase* base, tunavox::DriveInfoRecord* info, IOStdReq* request);

// TD_EJECT through the drive request: the device's result as a signed byte;
// -1 for a request without a device, which is left untouched.
LONG CDEject(TunavoxBase* base, IOStdReq* request);
