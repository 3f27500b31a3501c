/* The record a drive's device takes with HD_SCSICMD: a SCSI command block,
 * the data buffer and the sense buffer of one command. */
#pragma once

#include <exec/io.h>

SYSTEM_RECORDS_BEGIN
struct SCSICmd {
    UWORD* scsi_Data;    /* data buffer (word-aligned on the real system) */
    ULONG scsi_Length;   /* its length in bytes */
    ULONG scsi_Actual;   /* bytes transferred */
    UBYTE* scsi_Command; /* command descriptor block */
    UWORD scsi_CmdLength;
    UWORD scsi_CmdActual; /* command bytes sent */
    UBYTE scsi_Flags;
    UBYTE scsi_Status;     /* SCSI status byte of the command */
    UBYTE* scsi_SenseData; /* sense buffer, filled under SCSIF_AUTOSENSE */
    UWORD scsi_SenseLength;
    UWORD scsi_SenseActual; /* sense bytes received */
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(SCSICmd, 30);

#define HD_SCSICMD 28

#define SCSIF_WRITE 0
#define SCSIF_READ 1
#define SCSIF_NOSENSE 0
#define SCSIF_AUTOSENSE 2
#define SCSIF_OLDAUTOSENSE 6

/* HD_SCSICMD errors in io_Error. */
#define HFERR_SelfUnit 40
#define HFERR_DMA 41
#define HFERR_Phase 42
#define HFERR_Parity 43
#define HFERR_SelTimeout 44
#define HFERR_BadStatus 45 /* the command ended with a bad SCSI status */
#define HFERR_NoBoard 50

/* SCSI status bytes. */
#define SCSI_STATUS_GOOD 0x00
#define SCSI_STATUS_CHECK_CONDITION 0x02
