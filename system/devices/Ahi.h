// The request of ahi.device, the system's audio device.
#pragma once

#include "system/exec/Io.h"

SYSTEM_RECORDS_BEGIN
struct AHIRequest {
    IOStdReq ahir_Std;
    UWORD ahir_Version;  // the device version the opener needs
    UWORD ahir_Pad1;
    ULONG ahir_Private[2];
    ULONG ahir_Type;        // sample format, AHIST_*
    ULONG ahir_Frequency;   // sample frames per second
    LONG ahir_Volume;       // 16.16 fixed point, 0x10000 is 1.0
    LONG ahir_Position;     // stereo position, 16.16: 0x8000 is the centre
    AHIRequest* ahir_Link;  // the request this one plays directly after
};
SYSTEM_RECORDS_END

static_assert(!kThirtyTwoBitHost || sizeof(AHIRequest) == 80);

inline constexpr ULONG AHIST_M8S = 0;
inline constexpr ULONG AHIST_S8S = 1;
inline constexpr ULONG AHIST_M16S = 2;
inline constexpr ULONG AHIST_S16S = 3;  // 16-bit signed stereo, interleaved, host order

inline constexpr BYTE AHIE_NOMEM = 1;
inline constexpr BYTE AHIE_BADSOUNDTYPE = 2;
inline constexpr BYTE AHIE_BADSAMPLETYPE = 3;
inline constexpr BYTE AHIE_ABORTED = 4;
inline constexpr BYTE AHIE_UNKNOWN = 5;
inline constexpr BYTE AHIE_HALFDUPLEX = 6;
