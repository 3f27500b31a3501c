// Message ports. A message belongs to the port's list from PutMsg until
// GetMsg takes it; the list is guarded by the exec lock, which also makes a
// message's contents written before PutMsg visible to the task that gets it.
#include "system/exec/TaskControl.h"

#include "system/exec/Ports.h"
#include "system/exec/SystemMemory.h"

#include <new>

namespace exec {
namespace {

void QueueLocked(const Scheduler::Lock& lock, MsgPort* port, Message* message, UBYTE nodeType, const char* call) {
    message->mn_Node.ln_Type = nodeType;
    AddTail(&port->mp_MsgList, &message->mn_Node);
    if ((port->mp_Flags & PF_ACTION) == PA_SIGNAL && port->mp_SigTask != nullptr) {
        SignalLocked(lock, port->mp_SigTask, 1u << port->mp_SigBit, call);
    }
}

}  // namespace

void PutMsg(MsgPort* port, Message* message) {
    auto lock = EnterExec();
    QueueLocked(lock, port, message, NT_MESSAGE, "PutMsg");
}

Message* GetMsg(MsgPort* port) {
    auto lock = EnterExec();
    return reinterpret_cast<Message*>(RemHead(&port->mp_MsgList));
}

// Devices reply from threads of their own, which are no tasks and so are
// not held by Forbid (a device that replies while a task in Forbid calls it
// would otherwise wait on that task for ever); a task that replies is held.
void ReplyMsg(Message* message) {
    Task* self = CurrentTaskIfAny();
    Scheduler& scheduler = Scheduler::Instance();
    auto lock = self != nullptr ? scheduler.Enter(self) : scheduler.Acquire();
    if (message->mn_ReplyPort == nullptr) {
        message->mn_Node.ln_Type = NT_FREEMSG;
        return;
    }
    QueueLocked(lock, message->mn_ReplyPort, message, NT_REPLYMSG, "ReplyMsg");
}

Message* WaitPort(MsgPort* port) {
    Task* self = nullptr;
    auto lock = EnterExec(self);
    Scheduler& scheduler = Scheduler::Instance();
    // A stale signal can wake the task with the list still empty, and while
    // another task's Forbid is waited out the message can be taken: look again.
    for (;;) {
        if (IsListEmpty(&port->mp_MsgList)) {
            WaitLocked(lock, self, 1u << port->mp_SigBit);
            continue;
        }
        scheduler.WaitOutForbid(lock, self);
        if (!IsListEmpty(&port->mp_MsgList)) {
            return reinterpret_cast<Message*>(GetHead(&port->mp_MsgList));
        }
    }
}

MsgPort* CreateMsgPort() {
    const BYTE signal = AllocSignal(-1);
    if (signal == -1) {
        return nullptr;
    }
    auto* port = new (std::nothrow) MsgPort{};
    if (port == nullptr) {
        FreeSignal(signal);
        return nullptr;
    }
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Flags = PA_SIGNAL;
    port->mp_SigBit = static_cast<UBYTE>(signal);
    port->mp_SigTask = CurrentTask();
    NewList(&port->mp_MsgList);
    port->mp_MsgList.lh_Type = NT_MESSAGE;
    return port;
}

void DeleteMsgPort(MsgPort* port) {
    if (port == nullptr) {
        return;
    }
    // The signal is the port task's: freed by anyone else, it would free
    // that bit of the caller instead.
    if (port->mp_SigTask != CurrentTask()) {
        SystemFatal("DeleteMsgPort(%p): the port belongs to task %p; only that task can delete it",
                    static_cast<void*>(port), static_cast<void*>(port->mp_SigTask));
    }
    FreeSignal(static_cast<BYTE>(port->mp_SigBit));
    delete port;
}

}  // namespace exec
