// The Player of the AmigaOS 4 build: one exec node object per drive, with
// the objects of its command channel: a mutex that serialises exchanges, a
// reply port that signals only during an exchange, the one command message,
// and the death message that DOS sends once the process has ended.
#pragma once

#include "player/PlayerMsg.h"
#include "tunavox/Records.h"

#include <cstddef>

SYSTEM_RECORDS_BEGIN
struct Player {
    MinNode Node;      // link in PlayerList
    ::Device* Device;  // the drive: io_Device and io_Unit of the request that made it
    ::Unit* Unit;
    ::Process* Process;            // the player process; null until created
    Mutex* CommandMutex;           // held for the whole of one command exchange
    MsgPort* ReplyPort;            // PA_IGNORE outside an exchange
    MsgPort* CommandPort;          // the process's; set during its start-up
    PlayerMsg* CommandMsg;         // start-up, every command, quit
    DeathMessage* DeathMsg;        // DOS's answer once the process has ended
    tunavox::VolumeRecord Volume;  // 255, 255, 0, 0 when made
};
SYSTEM_RECORDS_END

static_assert(offsetof(Player, Volume) % 2 == 0, "Volume is read as one 16-bit value");
