#include "system/dos/ProcessControl.h"

#include "system/dos/ProcessCensus.h"
#include "system/exec/ExecInterface.h"
#include "system/exec/TaskControl.h"

#include <memory>
#include <system_error>

namespace dos {

ProcessControl::ProcessControl(Settings settings)
    : name_(std::move(settings.name)), entry_(settings.entry), deathMessage_(settings.deathMessage) {
    exec::InitTaskRecord(&process_.pr_Task, &taskState_, NT_PROCESS, name_.data(), settings.priority);
    // The port signals the process with a system bit, so it is usable before
    // the process's thread has even started.
    MsgPort& port = process_.pr_MsgPort;
    port.mp_Node.ln_Type = NT_MSGPORT;
    port.mp_Flags = PA_SIGNAL;
    port.mp_SigBit = SIGB_DOS;
    port.mp_SigTask = &process_.pr_Task;
    exec::NewList(&port.mp_MsgList);
    port.mp_MsgList.lh_Type = NT_MESSAGE;
}

bool ProcessControl::Start() {
    exec::AddTask(&process_.pr_Task);
    auto launched = std::make_shared<std::promise<bool>>();
    std::future<bool> launchedResult = launched->get_future();
    try {
        ProcessCensus::Instance().Launch([this, launched] { Watch(std::move(*launched)); });
    } catch (const std::system_error&) {
        exec::RemTask(&process_.pr_Task);
        return false;
    }
    if (!launchedResult.get()) {
        exec::RemTask(&process_.pr_Task);
        return false;
    }
    return true;
}

void ProcessControl::Watch(std::promise<bool> launched) {
    try {
        thread_ = std::thread(&ProcessControl::Run, this);
    } catch (const std::system_error&) {
        launched.set_value(false);
        // The creator takes the object back; touch nothing more.
        ProcessCensus::Instance().Leave();
        return;
    }
    launched.set_value(true);
    thread_.join();
    Finish();
}

void ProcessControl::Run() {
    static char noArguments[] = "";
    exec::BecomeTask(&process_.pr_Task);
    process_.pr_Result = entry_(noArguments, 0, exec::SysBase());
}

void ProcessControl::Finish() {
    exec::RemTask(&process_.pr_Task);
    // Counted as ended before the death message goes: whoever has the
    // message and waits for ended processes then also waits for the rest.
    ProcessCensus::Instance().Leave();
    if (deathMessage_ != nullptr) {
        deathMessage_->dm_ReturnCode = process_.pr_Result;
        deathMessage_->dm_Result2 = 0;
        exec::ReplyMsg(&deathMessage_->dm_Msg);
    }
    delete this;
}

}  // namespace dos
