// An ahi.device write with the fields a player sets: 16-bit stereo at
// 44100 Hz, full volume, centred, linked to the request queued before it.
#pragma once

#include "system/devices/Ahi.h"

#include <cstddef>

namespace tunavox::test {

inline void FillPlayerWrite(AHIRequest& request, void* data, std::size_t bytes, AHIRequest* link) {
    request.ahir_Std.io_Command = CMD_WRITE;
    request.ahir_Std.io_Data = data;
    request.ahir_Std.io_Length = ULONG(bytes);
    request.ahir_Std.io_Offset = 0;
    request.ahir_Type = AHIST_S16S;
    request.ahir_Frequency = 44100;
    request.ahir_Volume = 0x10000;
    request.ahir_Position = 0x8000;
    request.ahir_Link = link;
}

}  // namespace tunavox::test
