// The MMC READ CD command (12 bytes) as the player sends it: CD-DA frames,
// user data only, so every frame yields exactly 2352 bytes of audio.
#pragma once

#include "platform/Records.h"

#include <array>

struct ReadCdBlock {
    UBYTE OperationCode;      // 0xBE
    UBYTE SectorType;         // expected sector type in bits 2-4: 1, CD-DA
    UBYTE LogicalBlock[4];    // first frame, big-endian
    UBYTE TransferLength[3];  // frames, big-endian
    UBYTE MainChannel;        // 0x10: user data, no sync, header or C2
    UBYTE SubChannel;         // 0: none
    UBYTE Control;
};
static_assert(sizeof(ReadCdBlock) == 12);

inline constexpr UBYTE kReadCdOperation = 0xBE;
inline constexpr UBYTE kReadCdSectorTypeCdda = 0x04;
inline constexpr UBYTE kReadCdUserDataOnly = 0x10;
inline constexpr UWORD kReadSenseLength = 20;

// The process's read command, on its stack: the SCSICmd record, its command
// block and its sense buffer.
struct ReadCommand {
    SCSICmd record;
    ReadCdBlock block;
    std::array<UBYTE, kReadSenseLength> sense;
};
