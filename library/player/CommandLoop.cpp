// The player process's command loop and the effect of every command on the
// playback state. While idle or paused the process sleeps on its command
// port; while playing it looks at the port once per chunk.
#include "player/PlayerProcess.h"

#include "platform/Platform.h"

#include <cstring>

namespace {

// Clears the range and both positions in it; whether the player plays and
// what it holds buffered are for the caller.
void ClearRangeAndPositions(PlaybackState& state) {
    state.RangeStart = state.RangeEnd = state.ReadPosition = state.PlayPosition = PLAYER_NO_FRAME;
}

// A position inside the range held: what RESUME and SEEK need.
bool HoldsPosition(const PlaybackState& state) {
    return state.PlayPosition != PLAYER_NO_FRAME && state.RangeStart <= state.PlayPosition &&
           state.PlayPosition < state.RangeEnd;
}

void Play(PlayerProcess& process, ULONG start, ULONG end) {
    PlaybackState& state = process.state;
    if (state.ReadPending) AbortReadAhead(process);
    if (end > start) {
        state.RangeStart = state.ReadPosition = state.PlayPosition = start;
        state.RangeEnd = end;
        state.Playing = 1;
    } else {
        ClearRangeAndPositions(state);
        state.Playing = 0;
    }
    // The chunk of the old range already queued plays out; the new range
    // follows it.
    state.BufferedFrames = 0;
}

void Stop(PlayerProcess& process) {
    PlaybackState& state = process.state;
    if (!state.Playing) return;
    if (state.PendingWrite) {
        auto* write = reinterpret_cast<IORequest*>(state.PendingWrite);
        platform::AbortIO(process.base, write);
        platform::WaitIO(process.base, write);
        state.PendingWrite = nullptr;
    }
    if (state.ReadPending) AbortReadAhead(process);
    state.Playing = 0;
    ClearRangeAndPositions(state);
    state.BufferedFrames = 0;
}

void Pause(PlayerProcess& process) {
    PlaybackState& state = process.state;
    if (!state.Playing) return;
    state.Playing = 0;
    // Revision 52.6 keeps the block in hand and the read-ahead, so RESUME
    // goes on from them without a new read.
    if (kProfile.pauseKeepsBlock) return;
    if (state.ReadPending) AbortReadAhead(process);
    state.ReadPosition = state.PlayPosition;
    state.BufferedFrames = 0;
}

void Resume(PlaybackState& state) {
    if (!state.Playing && HoldsPosition(state)) state.Playing = 1;
}

void Seek(PlayerProcess& process, ULONG target) {
    PlaybackState& state = process.state;
    if (!HoldsPosition(state) || target < state.RangeStart || target > state.RangeEnd) return;
    if (state.ReadPending) AbortReadAhead(process);
    state.BufferedFrames = 0;
    state.PlayPosition = state.ReadPosition = target;
}

// The reply of STATUS: Playing as 16 bits in the first two bytes of Param1;
// the other two keep what the caller put there.
void ReplyStatus(const PlaybackState& state, PlayerCommandBlock& block) {
    std::memcpy(&block.Param1, &state.Playing, sizeof state.Playing);
}

}  // namespace

void ApplyCommand(PlayerProcess& process, PlayerCommandBlock& block) {
    switch (block.Command) {
    case PLAYER_CMD_PLAY: Play(process, block.Param1, block.Param2); break;
    case PLAYER_CMD_STATUS: ReplyStatus(process.state, block); break;
    case PLAYER_CMD_POSITION: block.Param1 = process.state.PlayPosition; break;
    case PLAYER_CMD_STOP: Stop(process); break;
    case PLAYER_CMD_PAUSE: Pause(process); break;
    case PLAYER_CMD_RESUME: Resume(process.state); break;
    case PLAYER_CMD_SEEK: Seek(process, block.Param1); break;
    default: break;  // any other code changes nothing
    }
}

PlayerMsg* RunCommandLoop(PlayerProcess& process) {
    TunavoxBase* base = process.base;
    MsgPort* port = process.objects.commandPort;
    PlaybackState& state = process.state;
    for (;;) {
        if (!state.Playing) platform::Wait(base, 1u << port->mp_SigBit);
        while (Message* message = platform::GetMsg(base, port)) {
            auto* command = reinterpret_cast<PlayerMsg*>(message);
            if (command->Block.Command == PLAYER_CMD_QUIT) return command;
            ApplyCommand(process, command->Block);
            platform::ReplyMsg(base, message);
        }
        if (!state.Playing) continue;
        StreamingStep(process);
        if (!state.Playing && state.ReadPending) AbortReadAhead(process);
    }
}
