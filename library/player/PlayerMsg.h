// The message through which callers talk to a player process: an exec
// message followed by a 16-byte command block. The process writes its reply
// into the block; the sender copies the whole block back.
#pragma once

#include "platform/Records.h"

// The four words of a command block.
struct PlayerCommandBlock {
    ULONG Command;
    ULONG Param1;  // first argument, or the reply
    ULONG Param2;
    ULONG Param3;
};

SYSTEM_RECORDS_BEGIN
struct PlayerMsg {
    Message Msg;
    PlayerCommandBlock Block;
};
SYSTEM_RECORDS_END

static_assert(sizeof(PlayerCommandBlock) == 16);
SYSTEM_RECORD_SIZE(PlayerMsg, 36);

// Command codes.
inline constexpr ULONG PLAYER_CMD_STARTUP = 0;  // base, Player, drive request; to pr_MsgPort
inline constexpr ULONG PLAYER_CMD_QUIT = 1;
inline constexpr ULONG PLAYER_CMD_PLAY = 2;      // first frame, frame after the last
inline constexpr ULONG PLAYER_CMD_STATUS = 3;    // reply: 1 while playing, 16 bits at the start of Param1
inline constexpr ULONG PLAYER_CMD_POSITION = 4;  // reply: the play position in Param1
inline constexpr ULONG PLAYER_CMD_STOP = 5;
inline constexpr ULONG PLAYER_CMD_PAUSE = 6;
inline constexpr ULONG PLAYER_CMD_RESUME = 7;
inline constexpr ULONG PLAYER_CMD_SEEK = 8;  // the frame to continue at

// The value of every position while no range is held.
inline constexpr ULONG PLAYER_NO_FRAME = 0xFFFFFFFFu;

// The MorphOS start-up reply: Command is left 1 by a process that failed
// to set itself up, 0 by one that is ready.
inline constexpr ULONG kStartupFailed = 1;
inline constexpr ULONG kStartupSucceeded = 0;
