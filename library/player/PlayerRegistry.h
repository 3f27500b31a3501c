// The registry of players: one Player per drive in the library base's
// PlayerList, guarded by the player-list semaphore, and the routines that
// find, make and end them.
#pragma once

#include "frame/base/TunavoxBase.h"
#include "player/Player.h"

// The drive's Player (same io_Device and io_Unit), or null. The caller holds
// the player-list semaphore, shared or exclusive.
Player* FindPlayer(TunavoxBase* base, const IOStdReq* request);

// Makes the drive's Player and starts its process; returns once the process
// is ready (the Player is then in PlayerList) or has given up (null, and
// PlayerList as before). The caller holds the semaphore exclusively and has
// found no Player for the drive.
Player* NewPlayer(TunavoxBase* base, IOStdReq* request);

// Tells the process to quit, waits until it has ended, unlinks the record
// and frees it. Accepts null. The caller holds the semaphore exclusively, or
// nobody can reach the library any more (AmigaOS 4 expunge).
void KillPlayer(TunavoxBase* base, Player* player);

// Frees the record and what belongs to it; accepts null. For NewPlayer and
// KillPlayer only.
void FreePlayer(TunavoxBase* base, Player* player);

// The process's entry, as dos calls it.
LONG PlayerProcEntry(STRPTR argString, LONG argLength, ExecBase* sysBase);
