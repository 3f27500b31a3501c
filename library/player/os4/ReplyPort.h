// The Player's ReplyPort signals a task only while that task waits on it
// for the answer of one exchange (bit 2, never allocated).
#pragma once

#include "frame/base/TunavoxBase.h"
#include "player/Player.h"

void OpenReplyPort(TunavoxBase* base, Player* player);
// Waits for the answer, takes it and stops the port signalling again.
Message* AwaitReply(TunavoxBase* base, Player* player);
