// One command exchange in the MorphOS builds: the message and its reply
// port live on the caller's stack for the exchange, so callers need no lock;
// the process serves the messages one at a time, in arrival order.
#include "player/CommandChannel.h"

#include "platform/Platform.h"
#include "player/morphos/LocalPort.h"

ULONG DoPlayerCommand(TunavoxBase* base, Player* player, PlayerCommandBlock* block) {
    if (!player) return 0;
    MsgPort replyPort;
    InitLocalPort(base, &replyPort);
    PlayerMsg message;
    message.Msg.mn_ReplyPort = &replyPort;
    platform::CopyMem(base, block, &message.Block, sizeof *block);
    platform::PutMsg(base, &player->CommandPort, &message.Msg);
    platform::WaitPort(base, &replyPort);
    platform::GetMsg(base, &replyPort);
    FreeLocalPort(base, &replyPort);
    platform::CopyMem(base, &message.Block, block, sizeof *block);
    return 1;
}
