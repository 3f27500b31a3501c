// Processes of the stand-in's dos.library. A process is a task with a
// message port of its own (pr_MsgPort) that runs its entry routine on a
// thread of its own.
#pragma once

#include "system/exec/Libraries.h"
#include "system/exec/Ports.h"

namespace exec {
struct ExecBase;
}

SYSTEM_RECORDS_BEGIN
struct Process {
    Task pr_Task;
    MsgPort pr_MsgPort;  // signals pr_Task with SIGB_DOS
    WORD pr_Pad;
    LONG pr_Result;  // what the entry routine returned
};

// Sent to the reply port of the message given with NP_NotifyOnDeathMessage
// once the process's thread has finished.
struct DeathMessage {
    Message dm_Msg;
    LONG dm_ReturnCode;
    LONG dm_Result2;
};
SYSTEM_RECORDS_END

// CreateNewProc tags.
inline constexpr Tag NP_Dummy = TAG_USER + 1000;
inline constexpr Tag NP_Seglist = NP_Dummy + 1;
inline constexpr Tag NP_FreeSeglist = NP_Dummy + 2;
inline constexpr Tag NP_Entry = NP_Dummy + 3;
inline constexpr Tag NP_Input = NP_Dummy + 4;
inline constexpr Tag NP_Output = NP_Dummy + 5;
inline constexpr Tag NP_CloseInput = NP_Dummy + 6;
inline constexpr Tag NP_CloseOutput = NP_Dummy + 7;
inline constexpr Tag NP_Error = NP_Dummy + 8;
inline constexpr Tag NP_CloseError = NP_Dummy + 9;
inline constexpr Tag NP_CurrentDir = NP_Dummy + 10;
inline constexpr Tag NP_StackSize = NP_Dummy + 11;
inline constexpr Tag NP_Name = NP_Dummy + 12;
inline constexpr Tag NP_Priority = NP_Dummy + 13;
inline constexpr Tag NP_ConsoleTask = NP_Dummy + 14;
inline constexpr Tag NP_WindowPtr = NP_Dummy + 15;
inline constexpr Tag NP_HomeDir = NP_Dummy + 16;
inline constexpr Tag NP_CopyVars = NP_Dummy + 17;
inline constexpr Tag NP_Cli = NP_Dummy + 18;
inline constexpr Tag NP_NotifyOnDeathMessage = 0x80000404u;
inline constexpr Tag NP_CodeType = 0x8000044Cu;
inline constexpr ULONG CODETYPE_PPC = 1;

inline constexpr LONG RETURN_OK = 0;
inline constexpr LONG RETURN_WARN = 5;
inline constexpr LONG RETURN_ERROR = 10;
inline constexpr LONG RETURN_FAIL = 20;

namespace dos {

// The entry routine of a process: the argument string and its length, and
// the exec base; its result becomes pr_Result and dm_ReturnCode.
using ProcessEntry = LONG (*)(STRPTR argString, LONG argLength, exec::ExecBase* sysBase);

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
