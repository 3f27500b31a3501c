/*
 * Walks the base's PlayerList from its head to the first record matching both device and unit; an
 * empty list gives null.
 */
#include "player/PlayerRegistry.h"

#include "platform/Platform.h"

Player* FindPlayer(TunavoxBase* base, const IOStdReq* request) {
    for (MinNode* node = platform::GetHead(base, base->PlayerList); node; node = platform::GetSucc(base, node)) {
        auto* player = reinterpret_cast<Player*>(node);
        if (player->Device == request->io_Device && player->Unit == request->io_Unit) return player;
    }
    return nullptr;
}
