// The command channel: one exchange of a command block with a player process.
#pragma once

#include "frame/base/TunavoxBase.h"
#include "player/Player.h"

// Sends the 16 bytes at block to the player's process, waits for the reply
// and copies all 16 bytes back over block. 1 when delivered and replied, 0
// (block untouched) for a null player. The caller holds the player-list
// semaphore from its FindPlayer on, so the player cannot go meanwhile.
ULONG DoPlayerCommand(TunavoxBase* base, Player* player, PlayerCommandBlock* block);
