// The Player of the MorphOS builds: one memory block per drive with the
// process's command port embedded. Callers bring their own message and reply
// port to every exchange, so the record holds neither.
#pragma once

#include "player/PlayerMsg.h"
#include "tunavox/Records.h"

#include <cstddef>

SYSTEM_RECORDS_BEGIN
struct Player {
    MinNode Node;      // link in PlayerList
    ::Device* Device;  // the drive: io_Device and io_Unit of the request that made it
    ::Unit* Unit;
    ::Process* Process;            // as CreateNewProc returned it
    MsgPort CommandPort;           // set up by the process; its signal is the process's
    tunavox::VolumeRecord Volume;  // 255, 255, 0, 0 when made
};
SYSTEM_RECORDS_END

static_assert(offsetof(Player, Volume) % 2 == 0, "Volume is read as one 16-bit value");
