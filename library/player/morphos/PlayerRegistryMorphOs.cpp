// Making and ending a Player in the MorphOS builds. Each exchange with the
// process (start-up, quit) brings its own stack message and port; the
// process always replies, the quit as its very last act under Forbid.
#include "player/PlayerRegistry.h"

#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"
#include "platform/morphos/Bases.h"
#include "player/morphos/LocalPort.h"

namespace {

inline constexpr LONG kProcessPriority = 5;
// The process makes no DOS call and has no use for a home directory; it is
// given none.
inline constexpr std::uintptr_t kNoHomeDir = 0;
inline constexpr std::intptr_t kNoWindow = -1;

Process* StartProcess(TunavoxBase* base) {
    const TagItem tags[] = {{NP_Priority, kProcessPriority},
                            {NP_Name, reinterpret_cast<std::uintptr_t>(kPlayerProcessName.data())},
                            {NP_Entry, reinterpret_cast<std::uintptr_t>(PlayerProcEntry)},
                            {NP_ConsoleTask, 0},
                            {NP_CopyVars, FALSE},
                            {NP_HomeDir, kNoHomeDir},
                            {NP_WindowPtr, std::uintptr_t(kNoWindow)},
                            {NP_CodeType, CODETYPE_PPC},
                            {TAG_END, 0}};
    return platform::CreateNewProc(base, tags);
}

// Sends one message to the port on the caller's stack and waits for its reply.
void Exchange(TunavoxBase* base, MsgPort* port, PlayerCommandBlock& block) {
    MsgPort replyPort;
    InitLocalPort(base, &replyPort);
    PlayerMsg message;
    message.Msg.mn_ReplyPort = &replyPort;
    message.Block = block;
    platform::PutMsg(base, port, &message.Msg);
    platform::WaitPort(base, &replyPort);
    platform::GetMsg(base, &replyPort);
    FreeLocalPort(base, &replyPort);
    block = message.Block;
}

}  // namespace

Player* NewPlayer(TunavoxBase* base, IOStdReq* request) {
    const ULONG requirements = kProfile.clearsPlayerRecord ? MEMF_CLEAR : MEMF_ANY;
    auto* player = static_cast<Player*>(platform::AllocMem(base, sizeof(Player), requirements));
    if (!player) return nullptr;
    // Under the exclusive hold nobody sees the record before its start is settled.
    if (kProfile.linksPlayerBeforeStart) platform::AddTail(base, base->PlayerList, &player->Node);
    player->Device = request->io_Device;
    player->Unit = request->io_Unit;
    player->Volume = tunavox::VolumeRecord{255, 255, 0, 0};
    player->Process = StartProcess(base);
    if (player->Process) {
        PlayerCommandBlock startup{PLAYER_CMD_STARTUP, platform::GuestAddress(base), platform::GuestAddress(player),
                                   platform::GuestAddress(request)};
        Exchange(base, platform::ProcessPort(base, player->Process), startup);
        if (startup.Command == kStartupSucceeded) {
            if (!kProfile.linksPlayerBeforeStart) platform::AddTail(base, base->PlayerList, &player->Node);
            return player;
        }
    }
    FreePlayer(base, player);
    return nullptr;
}

void KillPlayer(TunavoxBase* base, Player* player) {
    if (!player) return;
    PlayerCommandBlock quit{PLAYER_CMD_QUIT, 0, 0, 0};
    // The reply comes under the process's Forbid as its last act: once this
    // task runs again the process has ended.
    Exchange(base, &player->CommandPort, quit);
    FreePlayer(base, player);
}

void FreePlayer(TunavoxBase* base, Player* player) {
    if (!player) return;
    // Linked unless revision 52.6 gave up on its start (its record is cleared).
    if (player->Node.mln_Succ) platform::Remove(base, &player->Node);
    platform::FreeMem(base, player, sizeof(Player));
}
