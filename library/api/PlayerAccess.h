// How the API functions reach a drive's player: under the player-list
// semaphore, shared for a look-up and one exchange, exclusive only to start
// or end a player.
#pragma once

#include "frame/base/TunavoxBase.h"
#include "player/PlayerMsg.h"

struct Player;

// Holds the player-list semaphore shared for its lifetime.
class SharedHold {
public:
    explicit SharedHold(TunavoxBase* base);
    ~SharedHold();
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    TunavoxBase* base_;
};

// Holds the player-list semaphore exclusively for its lifetime.
class ExclusiveHold {
public:
    explicit ExclusiveHold(TunavoxBase* base);
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    TunavoxBase* base_;
};

// One exchange with the drive's player, if it has one: true when the player
// replied (its reply is then in block), false when there is none.
bool SendToPlayer(TunavoxBase* base, IOStdReq* request, PlayerCommandBlock* block);

// As SendToPlayer, but a drive without a player gets one first. False when
// no player could be started.
bool SendStartingPlayer(TunavoxBase* base, IOStdReq* request, PlayerCommandBlock* block);

// Ends the drive's player, if it has one.
void EndPlayer(TunavoxBase* base, IOStdReq* request);

// The play position the drive's player reports, or 0 without a player.
ULONG PlayerPosition(TunavoxBase* base, IOStdReq* request);
