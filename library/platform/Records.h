// The system's records that library code works with: exec nodes, ports,
// messages and I/O requests, the drive's SCSI command record, the audio
// request, processes. Library code includes the system only through platform/.
#pragma once

#include "system/devices/Ahi.h"
#include "system/devices/Scsi.h"
#include "system/devices/Trackdisk.h"
#include "system/dos/Dos.h"
#include "system/exec/Io.h"
#include "system/exec/Libraries.h"
#include "system/exec/Memory.h"
#include "system/exec/Semaphores.h"
#include "system/exec/SysObjects.h"

using Mutex = exec::Mutex;
