// One command exchange in the AmigaOS 4 build: every caller uses the
// Player's one CommandMsg and ReplyPort, so CommandMutex serialises them.
#include "player/CommandChannel.h"

#include "platform/Platform.h"
#include "platform/os4/Interfaces.h"
#include "player/os4/ReplyPort.h"

ULONG DoPlayerCommand(TunavoxBase* base, Player* player, PlayerCommandBlock* block) {
    if (!player) return 0;
    platform::MutexObtain(base, player->CommandMutex);
    OpenReplyPort(base, player);
    platform::CopyMem(base, block, &player->CommandMsg->Block, sizeof *block);
    platform::PutMsg(base, player->CommandPort, &player->CommandMsg->Msg);
    auto* reply = reinterpret_cast<PlayerMsg*>(AwaitReply(base, player));
    platform::CopyMem(base, &reply->Block, block, sizeof *block);
    platform::MutexRelease(base, player->CommandMutex);
    return 1;
}
