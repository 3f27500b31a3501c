// The record a drive's device takes with HD_SCSICMD: a SCSI command block,
// the data buffer and the sense buffer of one command.
#pragma once

#include "system/exec/Io.h"

SYSTEM_RECORDS_BEGIN
struct SCSICmd {
    UWORD* scsi_Data;     // data buffer (word-aligned on the real system)
    ULONG scsi_Length;    // its length in bytes
    ULONG scsi_Actual;    // bytes transferred
    UBYTE* scsi_Command;  // command descriptor block
    UWORD scsi_CmdLength;
    UWORD scsi_CmdActual;  // command bytes sent
    UBYTE scsi_Flags;
    UBYTE scsi_Status;      // SCSI status byte of the command
    UBYTE* scsi_SenseData;  // sense buffer, filled under SCSIF_AUTOSENSE
    UWORD scsi_SenseLength;
    UWORD scsi_SenseActual;  // sense bytes received
};
SYSTEM_RECORDS_END

static_assert(!kThirtyTwoBitHost || sizeof(SCSICmd) == 30);

inline constexpr UWORD HD_SCSICMD = 28;

inline constexpr UBYTE SCSIF_WRITE = 0;
inline constexpr UBYTE SCSIF_READ = 1;
inline constexpr UBYTE SCSIF_NOSENSE = 0;
inline constexpr UBYTE SCSIF_AUTOSENSE = 2;
inline constexpr UBYTE SCSIF_OLDAUTOSENSE = 6;

// HD_SCSICMD errors in io_Error.
inline constexpr BYTE HFERR_SelfUnit = 40;
inline constexpr BYTE HFERR_DMA = 41;
inline constexpr BYTE HFERR_Phase = 42;
inline constexpr BYTE HFERR_Parity = 43;
inline constexpr BYTE HFERR_SelTimeout = 44;
inline constexpr BYTE HFERR_BadStatus = 45;  // the command ended with a bad SCSI status
inline constexpr BYTE HFERR_NoBoard = 50;

// SCSI status bytes.
inline constexpr UBYTE SCSI_STATUS_GOOD = 0x00;
inline constexpr UBYTE SCSI_STATUS_CHECK_CONDITION = 0x02;
