// Signals: 32 bits per task, set by any task, taken by the task itself in
// Wait. Bits 0-15 are the system's and always count as allocated.
#include "system/exec/SystemMemory.h"
#include "system/exec/TaskControl.h"

namespace exec {
namespace {

constexpr int kSignalBits = 32;
constexpr int kFirstUserSignal = 16;

// Hands out user signals from the top down, as exec does.
int FindFreeSignal(ULONG allocated) {
    for (int bit = kSignalBits - 1; bit >= kFirstUserSignal; --bit) {
        if ((allocated & (1u << bit)) == 0) {
            return bit;
        }
    }
    return -1;
}

}  // namespace

void SignalLocked(const Scheduler::Lock& lock, Task* task, ULONG signals, const char* call) {
    if (!Scheduler::Instance().IsLiving(lock, task)) {
        SystemFatal("%s: task %p has ended (or never was a task); its signals are gone", call,
                    static_cast<void*>(task));
    }
    task->tc_SigRecvd |= signals;
    if ((task->tc_SigRecvd & task->tc_SigWait) != 0) {
        Scheduler::Wake(task);
    }
}

ULONG WaitLocked(Scheduler::Lock& lock, Task* self, ULONG signalMask) {
    if (signalMask == 0) {
        return 0;
    }
    self->tc_SigWait = signalMask;
    Scheduler::Instance().SleepUntil(lock, self, [self, signalMask] { return (self->tc_SigRecvd & signalMask) != 0; });
    const ULONG received = self->tc_SigRecvd & signalMask;
    self->tc_SigRecvd &= ~received;
    self->tc_SigWait = 0;
    return received;
}

BYTE AllocSignal(BYTE signalNumber) {
    Task* self = nullptr;
    auto lock = EnterExec(self);
    const int bit = signalNumber == -1 ? FindFreeSignal(self->tc_SigAlloc) : signalNumber;
    if (bit < 0 || bit >= kSignalBits || (self->tc_SigAlloc & (1u << bit)) != 0) {
        return -1;
    }
    // A fresh signal starts clear, whatever an earlier owner left in it.
    self->tc_SigAlloc |= 1u << bit;
    self->tc_SigRecvd &= ~(1u << bit);
    return static_cast<BYTE>(bit);
}

void FreeSignal(BYTE signalNumber) {
    if (signalNumber < kFirstUserSignal || signalNumber >= kSignalBits) {
        return;  // -1 from a failed AllocSignal, or a system bit that stays allocated
    }
    Task* self = nullptr;
    auto lock = EnterExec(self);
    self->tc_SigAlloc &= ~(1u << signalNumber);
}

void Signal(Task* task, ULONG signals) {
    auto lock = EnterExec();
    SignalLocked(lock, task, signals);
}

ULONG Wait(ULONG signalMask) {
    Task* self = nullptr;
    auto lock = EnterExec(self);
    return WaitLocked(lock, self, signalMask);
}

ULONG SetSignal(ULONG newSignals, ULONG signalMask) {
    Task* self = nullptr;
    auto lock = EnterExec(self);
    const ULONG old = self->tc_SigRecvd;
    self->tc_SigRecvd = (old & ~signalMask) | (newSignals & signalMask);
    return old;
}

}  // namespace exec
