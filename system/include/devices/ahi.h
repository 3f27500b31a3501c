/* The request of ahi.device, the system's audio device. */
#pragma once

#include <exec/io.h>

SYSTEM_RECORDS_BEGIN
struct AHIRequest {
    struct IOStdReq ahir_Std;
    UWORD ahir_Version; /* the device version the opener needs */
    UWORD ahir_Pad1;
    ULONG ahir_Private[2];
    ULONG ahir_Type;              /* sample format, AHIST_* */
    ULONG ahir_Frequency;         /* sample frames per second */
    LONG ahir_Volume;             /* 16.16 fixed point, 0x10000 is 1.0 */
    LONG ahir_Position;           /* stereo position, 16.16: 0x8000 is the centre */
    struct AHIRequest* ahir_Link; /* the request this one plays directly after */
};
SYSTEM_RECORDS_END

SYSTEM_RECORD_SIZE(AHIRequest, 80);

#define AHIST_M8S 0
#define AHIST_S8S 1
#define AHIST_M16S 2
#define AHIST_S16S 3 /* 16-bit signed stereo, interleaved, host order */

#define AHIE_NOMEM 1
#define AHIE_BADSOUNDTYPE 2
#define AHIE_BADSAMPLETYPE 3
#define AHIE_ABORTED 4
#define AHIE_UNKNOWN 5
#define AHIE_HALFDUPLEX 6
