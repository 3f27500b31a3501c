// CDReadTOC: the disc's table of contents, condensed into a TocRecord.
#pragma once

#include "platform/Records.h"
#include "tunavox/Records.h"

struct TunavoxBase;

// 0 with the record filled; -1 without a device; the drive's io_Error; or
// TDERR_DiskChanged when the reply holds no complete track descriptor. The
// record reads all zero after every failure.
LONG CDReadTOC(TunavoxBase* base, tunavox::TocRecord* toc, IOStdReq* request);
