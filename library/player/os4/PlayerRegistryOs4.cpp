// Making and ending a Player in the AmigaOS 4 build. The creator and the
// killer talk to the process through the Player's own CommandMsg and
// ReplyPort, without the mutex: nobody else can reach the Player then.
#include "player/PlayerRegistry.h"
#include "player/os4/ReplyPort.h"

#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"
#include "platform/os4/Interfaces.h"

namespace {

inline constexpr LONG kProcessPriority = 5;
inline constexpr ULONG kProcessStackSize = 16384;
inline constexpr Tag kReplyPortSignalTag = 0x8000000F;
inline constexpr UBYTE kExchangeSignal = 2;  // used without being allocated

// The size covers the whole Record, including what follows its Message. The reply port is fixed
// here, so it must exist first.
template <typename Record> Record* MakeMessage(TunavoxBase* base, MsgPort* replyPort) {
    const TagItem tags[] = {
        {ASOMSG_Size, sizeof(Record)}, {ASOMSG_ReplyPort, reinterpret_cast<std::uintptr_t>(replyPort)}, {TAG_END, 0}};
    return static_cast<Record*>(platform::AllocSysObject(base, ASOT_MESSAGE, tags));
}

// Clearing starts after the MinNode, which leaves the node as the system made it and zeroes the
// rest. FreePlayer relies on those nulls when MakeChannel stops half-way.
Player* AllocPlayer(TunavoxBase* base, IOStdReq* request) {
    const TagItem tags[] = {{ASONODE_Min, TRUE}, {ASONODE_Size, sizeof(Player)}, {TAG_END, 0}};
    auto* player = static_cast<Player*>(platform::AllocSysObject(base, ASOT_NODE, tags));
    if (!player) return nullptr;
    platform::ClearMem(base, reinterpret_cast<UBYTE*>(player) + sizeof(MinNode), sizeof(Player) - sizeof(MinNode));
    player->Device = request->io_Device;
    player->Unit = request->io_Unit;
    player->Volume = tunavox::VolumeRecord{255, 255, 0, 0};
    return player;
}

// On false, the objects made so far stay in the Player for FreePlayer. The port starts as
// PA_IGNORE and signals nobody until OpenReplyPort names a task. Both messages come back to this
// one port, so a single AwaitReply catches either a reply or the end of the process.
bool MakeChannel(TunavoxBase* base, Player* player) {
    player->CommandMutex = static_cast<Mutex*>(platform::AllocSysObject(base, ASOT_MUTEX, nullptr));
    if (!player->CommandMutex) return false;
    const TagItem portTags[] = {{kReplyPortSignalTag, 1}, {ASOPORT_Action, PA_IGNORE}, {TAG_END, 0}};
    player->ReplyPort = static_cast<MsgPort*>(platform::AllocSysObject(base, ASOT_PORT, portTags));
    if (!player->ReplyPort) return false;
    if (!(player->CommandMsg = MakeMessage<PlayerMsg>(base, player->ReplyPort))) return false;
    return (player->DeathMsg = MakeMessage<DeathMessage>(base, player->ReplyPort)) != nullptr;
}

// DeathMsg must exist by now: DOS sends it when the process ends, and both NewPlayer and
// KillPlayer count on that.
Process* StartProcess(TunavoxBase* base, Player* player) {
    const TagItem tags[] = {{NP_Priority, kProcessPriority},
                            {NP_Name, reinterpret_cast<std::uintptr_t>(kPlayerProcessName.data())},
                            {NP_Entry, reinterpret_cast<std::uintptr_t>(PlayerProcEntry)},
                            {NP_StackSize, kProcessStackSize},
                            {NP_NotifyOnDeathMessage, reinterpret_cast<std::uintptr_t>(player->DeathMsg)},
                            {TAG_END, 0}};
    return platform::CreateNewProc(base, tags);
}

}  // namespace

// Must run in the task that will wait, and before PutMsg: an answer reaching a PA_IGNORE port
// wakes nobody.
void OpenReplyPort(TunavoxBase* base, Player* player) {
    MsgPort* port = player->ReplyPort;
    port->mp_SigTask = platform::FindTask(base, nullptr);
    port->mp_SigBit = kExchangeSignal;
    // Set last, once task and bit are in place, because from here an arriving message signals
    // mp_SigTask.
    port->mp_Flags = PA_SIGNAL;
}

Message* AwaitReply(TunavoxBase* base, Player* player) {
    platform::WaitPort(base, player->ReplyPort);
    // WaitPort leaves the message queued; unless it is taken here, the next exchange would find
    // the old answer.
    Message* reply = platform::GetMsg(base, player->ReplyPort);
    player->ReplyPort->mp_Flags = PA_IGNORE;
    return reply;
}

Player* NewPlayer(TunavoxBase* base, IOStdReq* request) {
    Player* player = AllocPlayer(base, request);
    if (!player) return nullptr;
    if (MakeChannel(base, player) && (player->Process = StartProcess(base, player))) {
        OpenReplyPort(base, player);
        player->CommandMsg->Block = PlayerCommandBlock{PLAYER_CMD_STARTUP, platform::GuestAddress(base),
                                                       platform::GuestAddress(player), platform::GuestAddress(request)};
        platform::PutMsg(base, platform::ProcessPort(base, player->Process), &player->CommandMsg->Msg);
        // The process replies when it is ready; if it gives up, DOS's death
        // message arrives instead.
        if (AwaitReply(base, player) == &player->CommandMsg->Msg) {
            // Only a Player whose process has answered is listed, so the failure path has nothing
            // to unlink.
            platform::AddTail(base, base->PlayerList, &player->Node);
            return player;
        }
        player->Process = nullptr;
    }
    FreePlayer(base, player);
    return nullptr;
}

void KillPlayer(TunavoxBase* base, Player* player) {
    if (!player) return;
    platform::Remove(base, &player->Node);
    OpenReplyPort(base, player);
    player->CommandMsg->Block.Command = PLAYER_CMD_QUIT;
    platform::PutMsg(base, player->CommandPort, &player->CommandMsg->Msg);
    // The process does not reply to QUIT: the death message comes once it has ended.
    AwaitReply(base, player);
    // Freeing has to wait for the death message, because the ending process still reads
    // CommandPort from the Player.
    FreePlayer(base, player);
}

// Copes with a Player that is only partly made. It neither unlinks the node nor stops the process,
// and it leaves CommandPort alone because the process frees that itself. The Player goes last,
// since it holds the other pointers.
void FreePlayer(TunavoxBase* base, Player* player) {
    if (!player) return;
    platform::FreeSysObject(base, ASOT_MESSAGE, player->CommandMsg);
    platform::FreeSysObject(base, ASOT_MESSAGE, player->DeathMsg);
    platform::FreeSysObject(base, ASOT_PORT, player->ReplyPort);
    platform::FreeSysObject(base, ASOT_MUTEX, player->CommandMutex);
    platform::FreeSysObject(base, ASOT_NODE, player);
}
