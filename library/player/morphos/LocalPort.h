// A message port in memory the caller provides (its stack, or a Player's
// CommandPort), signalling the task that set it up. When the task has no
// free signal, SIGB_SINGLE stands in.
#pragma once

#include "frame/base/TunavoxBase.h"

void InitLocalPort(TunavoxBase* base, MsgPort* port);
void FreeLocalPort(TunavoxBase* base, MsgPort* port);
