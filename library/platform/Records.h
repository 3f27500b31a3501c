// The system's records that library code works with: exec nodes, lists,
// ports, messages and I/O requests, semaphores, the drive's SCSI command
// record, the audio request, processes, tags. They come from the system's
// headers; the system's calls are declared only where platform/'s halves
// see them.
#pragma once

#include <devices/ahi.h>
#include <devices/scsidisk.h>
#include <devices/trackdisk.h>
#include <dos/dos.h>
#include <dos/dosextens.h>
#include <dos/dostags.h>
#include <exec/execbase.h>
#include <exec/exectags.h>
#include <exec/io.h>
#include <exec/memory.h>
#include <exec/resident.h>
#include <exec/semaphores.h>
