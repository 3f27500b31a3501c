// Trackdisk commands and errors that CD drives' devices share.
#pragma once

#include "system/exec/Io.h"

inline constexpr UWORD TD_MOTOR = CMD_NONSTD + 0;
inline constexpr UWORD TD_SEEK = CMD_NONSTD + 1;
inline constexpr UWORD TD_FORMAT = CMD_NONSTD + 2;
inline constexpr UWORD TD_REMOVE = CMD_NONSTD + 3;
inline constexpr UWORD TD_CHANGENUM = CMD_NONSTD + 4;
inline constexpr UWORD TD_CHANGESTATE = CMD_NONSTD + 5;
inline constexpr UWORD TD_PROTSTATUS = CMD_NONSTD + 6;
inline constexpr UWORD TD_RAWREAD = CMD_NONSTD + 7;
inline constexpr UWORD TD_RAWWRITE = CMD_NONSTD + 8;
inline constexpr UWORD TD_GETDRIVETYPE = CMD_NONSTD + 9;
inline constexpr UWORD TD_GETNUMTRACKS = CMD_NONSTD + 10;
inline constexpr UWORD TD_ADDCHANGEINT = CMD_NONSTD + 11;
inline constexpr UWORD TD_REMCHANGEINT = CMD_NONSTD + 12;
inline constexpr UWORD TD_GETGEOMETRY = CMD_NONSTD + 13;
inline constexpr UWORD TD_EJECT = CMD_NONSTD + 14;  // 23; io_Length 1 ejects, 0 loads

inline constexpr BYTE TDERR_NotSpecified = 20;
inline constexpr BYTE TDERR_NoSecHdr = 21;
inline constexpr BYTE TDERR_BadSecPreamble = 22;
inline constexpr BYTE TDERR_BadSecID = 23;
inline constexpr BYTE TDERR_BadHdrSum = 24;
inline constexpr BYTE TDERR_BadSecSum = 25;
inline constexpr BYTE TDERR_TooFewSecs = 26;
inline constexpr BYTE TDERR_BadSecHdr = 27;
inline constexpr BYTE TDERR_WriteProt = 28;
inline constexpr BYTE TDERR_DiskChanged = 29;  // no disc, or the disc changed
inline constexpr BYTE TDERR_SeekError = 30;
inline constexpr BYTE TDERR_NoMem = 31;
inline constexpr BYTE TDERR_BadUnitNum = 32;
inline constexpr BYTE TDERR_BadDriveType = 33;
inline constexpr BYTE TDERR_DriveInUse = 34;
inline constexpr BYTE TDERR_PostReset = 35;
