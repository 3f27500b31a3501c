// Processes of the stand-in's dos.library. A process is a task with a
// message port of its own (pr_MsgPort) that runs its entry routine on a
// thread of its own.
#pragma once

#include "system/exec/Libraries.h"
#include "system/exec/Ports.h"

#include <dos/dos.h>
#include <dos/dosextens.h>
#include <dos/dostags.h>
#include <exec/execbase.h>

namespace dos {

// The entry routine of a process: the argument string and its length, and
// the exec base; its result becomes pr_Result and dm_ReturnCode.
using ProcessEntry = LONG (*)(STRPTR argString, LONG argLength, ExecBase* sysBase);

// Starts a process from NP_ tags (NP_Entry required); null on failure.
// NP_NotifyOnDeathMessage takes a DeathMessage whose mn_ReplyPort is set.
Process* CreateNewProc(const TagItem* tags);

// The process's own message port.
MsgPort* GetProcMsgPort(Process* process);

// Waits until every process started so far has finished, its death message
// (if any) has been sent and no thread of it is left. For orderly test and
// tool shutdown.
void WaitForAllProcesses();
// The same for the processes that have ended by now, without waiting for
// those still running: after a death message has arrived, no thread of its
// process is left once this returns.
void WaitForEndedProcesses();

// The stand-in's dos.library base, for OpenLibrary("dos.library").
Library* DosLibrary();

}  // namespace dos
