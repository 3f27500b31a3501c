/* Trackdisk commands and errors that CD drives' devices share. */
#pragma once

#include <exec/io.h>

/* Numbers the drive commands upward from CMD_NONSTD, which is 9, so they start just past exec's
   standard commands and the two sets share io_Command without clashing. */
#define TD_MOTOR (CMD_NONSTD + 0)
#define TD_SEEK (CMD_NONSTD + 1)
#define TD_FORMAT (CMD_NONSTD + 2)
#define TD_REMOVE (CMD_NONSTD + 3)
#define TD_CHANGENUM (CMD_NONSTD + 4)
#define TD_CHANGESTATE (CMD_NONSTD + 5)
#define TD_PROTSTATUS (CMD_NONSTD + 6)
#define TD_RAWREAD (CMD_NONSTD + 7)
#define TD_RAWWRITE (CMD_NONSTD + 8)
#define TD_GETDRIVETYPE (CMD_NONSTD + 9)
#define TD_GETNUMTRACKS (CMD_NONSTD + 10)
#define TD_ADDCHANGEINT (CMD_NONSTD + 11)
#define TD_REMCHANGEINT (CMD_NONSTD + 12)
#define TD_GETGEOMETRY (CMD_NONSTD + 13)
#define TD_EJECT (CMD_NONSTD + 14) /* 23; io_Length 1 ejects, 0 loads */

/* The errors run from 20 to 35: positive, where the IOERR_ codes are negative, and below the
   HFERR_ codes, which start at 40, so a value in io_Error belongs to one set only. */
#define TDERR_NotSpecified 20
#define TDERR_NoSecHdr 21
#define TDERR_BadSecPreamble 22
#define TDERR_BadSecID 23
#define TDERR_BadHdrSum 24
#define TDERR_BadSecSum 25
#define TDERR_TooFewSecs 26
#define TDERR_BadSecHdr 27
#define TDERR_WriteProt 28
#define TDERR_DiskChanged 29 /* no disc, or the disc changed */
#define TDERR_SeekError 30
#define TDERR_NoMem 31
#define TDERR_BadUnitNum 32
#define TDERR_BadDriveType 33
#define TDERR_DriveInUse 34
#define TDERR_PostReset 35
