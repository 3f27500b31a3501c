#include "api/PlayerAccess.h"

#include "platform/Platform.h"
#include "player/CommandChannel.h"
#include "player/PlayerRegistry.h"

SharedHold::SharedHold(TunavoxBase* base) : base_(base) {
    platform::ObtainSemaphoreShared(base_, base_->PlayerSemaphore);
}
SharedHold::~SharedHold() { platform::ReleaseSemaphore(base_, base_->PlayerSemaphore); }

ExclusiveHold::ExclusiveHold(TunavoxBase* base) : base_(base) {
    platform::ObtainSemaphore(base_, base_->PlayerSemaphore);
}
ExclusiveHold::~ExclusiveHold() { platform::ReleaseSemaphore(base_, base_->PlayerSemaphore); }

bool SendToPlayer(TunavoxBase* base, IOStdReq* request, PlayerCommandBlock* block) {
    SharedHold hold(base);
    return DoPlayerCommand(base, FindPlayer(base, request), block) != 0;
}

namespace {

// Between releasing the shared hold and getting the exclusive one another
// task may have started the player: look again before starting one.
void StartPlayerIfNone(TunavoxBase* base, IOStdReq* request) {
    ExclusiveHold hold(base);
    if (!FindPlayer(base, request)) NewPlayer(base, request);
}

}  // namespace

bool SendStartingPlayer(TunavoxBase* base, IOStdReq* request, PlayerCommandBlock* block) {
    SignalSemaphore* semaphore = base->PlayerSemaphore;
    platform::ObtainSemaphoreShared(base, semaphore);
    if (!FindPlayer(base, request)) {
        // Trade the shared hold for the exclusive one to start the player,
        // then take the shared hold again.
        platform::ReleaseSemaphore(base, semaphore);
        StartPlayerIfNone(base, request);
        platform::ObtainSemaphoreShared(base, semaphore);
    }
    // A fresh look-up: the command goes to whatever player the drive has
    // now, or nowhere when starting one failed.
    const bool delivered = DoPlayerCommand(base, FindPlayer(base, request), block) != 0;
    platform::ReleaseSemaphore(base, semaphore);
    return delivered;
}

void EndPlayer(TunavoxBase* base, IOStdReq* request) {
    ExclusiveHold hold(base);
    if (Player* player = FindPlayer(base, request)) KillPlayer(base, player);
}

ULONG PlayerPosition(TunavoxBase* base, IOStdReq* request) {
    PlayerCommandBlock block{PLAYER_CMD_POSITION, 0, 0, 0};
    return SendToPlayer(base, request, &block) ? block.Param1 : 0;
}
