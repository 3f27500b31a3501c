// One HD_SCSICMD on a host drive, as the caller expects it: one command,
// one outcome. Underneath, a read larger than the host takes in one SG_IO
// goes in pieces, and a piece the drive answers with a passing condition
// (a unit attention, a disc still spinning up) is sent again a bounded
// number of times. An abort is heeded between pieces and between tries;
// an SG_IO under way runs to its end.
#pragma once

#include "system/devices/drive/ScsiRequest.h"
#include "system/devices/drive/ScsiResult.h"
#include "system/devices/drive/SgIoTransport.h"

#include <chrono>
#include <cstddef>
#include <stop_token>

namespace drive {

// A drive reports each event (disc changed, reset, mode changed) as one
// unit attention, on the next command; a few can be queued at once.
inline constexpr unsigned kUnitAttentionRetries = 4;
// A drive spinning a disc up answers "becoming ready" for a few seconds:
// this many retries, a pause apart.
inline constexpr unsigned kBecomingReadyRetries = 20;

struct HostCommandSettings {
    std::size_t transferLimit;  // the most bytes one SG_IO may move
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds becomingReadyPause;
    std::stop_token stop;  // of the request, which AbortIO asks to end
};

ScsiResult RunHostCommand(SgIoTransport& transport, const ScsiCommandView& command,
                          const HostCommandSettings& settings);

}  // namespace drive
