// The record a drive's device takes with HD_SCSICMD: a SCSI command block,
// the data buffer and the sense buffer of one command.
#pragma once

#include "system/exec/Io.h"

#include <devices/scsidisk.h>
