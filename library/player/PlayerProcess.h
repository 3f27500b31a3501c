// What a player process owns: its playback state, which no other task reads
// or writes, and the objects it made at start-up (the platform halves make
// and release them; the command loop and the streaming step share them).
#pragma once

#include "frame/base/BuildProfile.h"
#include "frame/base/TunavoxBase.h"
#include "player/Player.h"
#include "player/ReadCdCommand.h"
#include "player/convert/SwapSamples.h"

struct PlaybackState {
    ULONG RangeStart = PLAYER_NO_FRAME;
    ULONG RangeEnd = PLAYER_NO_FRAME;      // exclusive
    ULONG ReadPosition = PLAYER_NO_FRAME;  // the next frame to read
    ULONG PlayPosition = PLAYER_NO_FRAME;  // the next frame for the audio device
    UWORD Playing = 0;
    ULONG BufferedFrames = 0;            // of the current block, not yet written
    ULONG BlockIndex = 0;                // where the next chunk starts, in frames
    bool ReadPending = false;            // the read-ahead is outstanding
    AHIRequest* PendingWrite = nullptr;  // sent last, not yet waited for
};

struct PlayerObjects {
    MsgPort* commandPort = nullptr;
    IOStdReq* readRequest = nullptr;
    ReadCommand* readCommand = nullptr;
    AHIRequest* audio[2] = {};
    UBYTE* output[2] = {};
    UBYTE* readBuffer[2] = {};
};

struct PlayerProcess {
    TunavoxBase* base = nullptr;
    Player* player = nullptr;
    SwapSamplesFunction swapSamples = nullptr;  // the base's routine, where the build has one
    PlayerObjects objects;
    PlaybackState state;
    unsigned currentRead = 0;   // the read buffer chunks come from; the other is read ahead into
    unsigned currentAudio = 0;  // the audio request and output buffer of the next chunk
};

// Sets the fields of the read command and the read request that stay the
// same for every read.
void PrepareReads(PlayerProcess& process);

// Serves commands and streams until PLAYER_CMD_QUIT arrives; returns that
// message, unreplied.
PlayerMsg* RunCommandLoop(PlayerProcess& process);

// Acts on one command (any but QUIT), writing a reply into its block.
void ApplyCommand(PlayerProcess& process, PlayerCommandBlock& block);

// One pass of streaming while playing: a block read when the block in hand
// is used up, then one chunk converted and queued behind the one playing.
void StreamingStep(PlayerProcess& process);

// Ends an outstanding read-ahead (AbortIO, WaitIO).
void AbortReadAhead(PlayerProcess& process);

// The first steps of the ending on every platform: cuts the chunk still
// playing off and closes ahi.device, then ends an outstanding read.
void StopDevices(PlayerProcess& process);

// The byte-swap routine recorded in the library base, or null for a build
// without one.
template <typename Base> SwapSamplesFunction RecordedSwapSamples(Base* base) {
    if constexpr (kProfile.conversionFastPaths) {
        return base->SwapSamples;
    } else {
        (void)base;
        return nullptr;
    }
}
