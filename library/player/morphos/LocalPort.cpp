/*
 * Builds and retires message ports in caller-owned memory; both calls must run in the same task,
 * since the signal bit belongs to the task that allocated it.
 */
#include "player/morphos/LocalPort.h"

#include "platform/Platform.h"
#include "platform/morphos/Bases.h"

void InitLocalPort(TunavoxBase* base, MsgPort* port) {
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Flags = PA_SIGNAL;
    BYTE signal = platform::AllocSignal(base, -1);
    if (signal == -1) {
        signal = SIGB_SINGLE;
        // A shared bit may still be set from earlier use, so it is cleared before the port relies
        // on it.
        platform::SetSignal(base, 0, SIGF_SINGLE);
    }
    port->mp_SigBit = UBYTE(signal);
    port->mp_SigTask = kProfile.localPortAsksFindTask ? platform::FindTask(base, nullptr) : platform::ThisTask(base);
    List& messages = port->mp_MsgList;
    // An empty exec list points at its own header fields, not at null.
    messages.lh_Head = reinterpret_cast<Node*>(&messages.lh_Tail);
    messages.lh_Tail = nullptr;
    messages.lh_TailPred = reinterpret_cast<Node*>(&messages.lh_Head);
}

void FreeLocalPort(TunavoxBase* base, MsgPort* port) {
    // SIGB_SINGLE was borrowed, not allocated, so it is cleared and never freed.
    if (port->mp_SigBit == SIGB_SINGLE) {
        platform::SetSignal(base, 0, SIGF_SINGLE);
    } else {
        platform::FreeSignal(base, BYTE(port->mp_SigBit));
    }
}
