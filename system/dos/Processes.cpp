// dos.library's processes: CreateNewProc and what belongs to it.
#include "system/dos/Dos.h"

#include "system/dos/ProcessCensus.h"
#include "system/dos/ProcessControl.h"
#include "system/exec/FaultInjection.h"
#include "system/utility/Utility.h"

#include <memory>
#include <new>

namespace dos {
namespace {

// The tags this stand-in acts on. NP_StackSize is accepted and not needed:
// host threads have a larger stack than any process asks for. NP_CodeType,
// NP_ConsoleTask, NP_CopyVars, NP_HomeDir, NP_WindowPtr and the stream tags
// have no meaning here, and unknown tags are ignored, as dos does.
ProcessControl::Settings ReadSettings(const TagItem* tags) {
    ProcessControl::Settings settings;
    settings.entry = reinterpret_cast<ProcessEntry>(utility::GetTagData(NP_Entry, 0, tags));
    const auto* name = reinterpret_cast<CONST_STRPTR>(utility::GetTagData(NP_Name, 0, tags));
    settings.name = name != nullptr ? name : "New Process";
    settings.priority = static_cast<BYTE>(static_cast<LONG>(utility::GetTagData(NP_Priority, 0, tags)));
    settings.deathMessage = reinterpret_cast<DeathMessage*>(utility::GetTagData(NP_NotifyOnDeathMessage, 0, tags));
    return settings;
}

}  // namespace

Process* CreateNewProc(const TagItem* tags) {
    if (exec::faults::ShouldFailProcessCreation()) {
        return nullptr;
    }
    ProcessControl::Settings settings = ReadSettings(tags);
    if (settings.entry == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ProcessControl> control(new (std::nothrow) ProcessControl(std::move(settings)));
    if (control == nullptr || !control->Start()) {
        return nullptr;
    }
    // Started: the process's watcher owns it now.
    return control.release()->process();
}

MsgPort* GetProcMsgPort(Process* process) { return &process->pr_MsgPort; }

void WaitForAllProcesses() { ProcessCensus::Instance().WaitUntilNoneLives(); }

void WaitForEndedProcesses() { ProcessCensus::Instance().WaitForEnded(); }

}  // namespace dos
