// Tasks: every thread that calls the system runs as one. Threads that the
// system did not start are adopted on their first call and forgotten when
// they end; processes (dos) bring a task record of their own.
#include "system/exec/TaskControl.h"

#include <algorithm>
#include <atomic>

namespace exec {
namespace {

// The task the calling thread runs as, or null before the first call.
thread_local Task* currentTask = nullptr;

// The task of an adopted thread. It lives in the thread's storage, so it is
// released with the thread; a Forbid the thread still holds ends with it.
struct AdoptedTask {
    Task task{};
    TaskState state;

    AdoptedTask() {
        InitTaskRecord(&task, &state, NT_TASK, nullptr, 0);
        AddTask(&task);
        Scheduler::SetRunState(&task, TS_RUN);
    }
    ~AdoptedTask() {
        RemTask(&task);
        currentTask = nullptr;
    }
    AdoptedTask(const AdoptedTask&) = delete;
    AdoptedTask& operator=(const AdoptedTask&) = delete;
};

Task* AdoptThread() {
    thread_local AdoptedTask adopted;
    return &adopted.task;
}

}  // namespace

Task* CurrentTask() {
    if (currentTask == nullptr) {
        currentTask = AdoptThread();
    }
    return currentTask;
}

Task* CurrentTaskIfAny() { return currentTask; }

// A task made by another one (a process) descends from it; an adopted
// thread, made by nobody, descends from no task.
void SetLineage(TaskState* state) {
    static std::atomic<std::uint64_t> lastSerial{0};
    state->serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    state->ancestors.clear();
    if (const Task* maker = CurrentTaskIfAny()) {
        const TaskState* makerState = StateOf(maker);
        state->ancestors.reserve(makerState->ancestors.size() + 1);
        state->ancestors.push_back(makerState->serial);
        state->ancestors.insert(state->ancestors.end(), makerState->ancestors.begin(), makerState->ancestors.end());
    }
}

std::uint64_t TaskSerial(const Task* task) { return StateOf(task)->serial; }

bool DescendsFrom(const Task* task, std::uint64_t ancestor) {
    const TaskState* state = StateOf(task);
    return state->serial == ancestor ||
           std::find(state->ancestors.begin(), state->ancestors.end(), ancestor) != state->ancestors.end();
}

void InitTaskRecord(Task* task, TaskState* state, UBYTE nodeType, char* name, BYTE priority) {
    SetLineage(state);
    *task = Task{};
    task->tc_Node.ln_Type = nodeType;
    task->tc_Node.ln_Name = name;
    task->tc_Node.ln_Pri = priority;
    task->tc_SigAlloc = SYSTEM_SIGNALS;
    task->tc_ETask = state;
    Scheduler::SetRunState(task, TS_ADDED);
}

void AddTask(Task* task) {
    Scheduler& scheduler = Scheduler::Instance();
    auto lock = scheduler.Acquire();
    scheduler.AddTask(lock, task);
}

void BecomeTask(Task* task) {
    currentTask = task;
    Scheduler::SetRunState(task, TS_RUN);
}

void RemTask(Task* task) {
    Scheduler& scheduler = Scheduler::Instance();
    auto lock = scheduler.Acquire();
    scheduler.RemoveTask(lock, task);
}

Task* FindTask(CONST_STRPTR name) {
    if (name == nullptr) {
        return CurrentTask();
    }
    auto lock = EnterExec();
    return Scheduler::Instance().FindTaskNamed(lock, name);
}

void AwaitRunStates(const std::function<bool()>& settled) {
    auto& changes = Scheduler::RunStateChanges();
    for (;;) {
        const std::uint32_t seen = changes.load(std::memory_order_acquire);
        if (settled()) return;
        changes.wait(seen, std::memory_order_acquire);
    }
}

void NoteRunStateObservers() {
    auto& changes = Scheduler::RunStateChanges();
    changes.fetch_add(1, std::memory_order_release);
    changes.notify_all();
}

ULONG SleepingOnSignals(Task* task) {
    Scheduler& scheduler = Scheduler::Instance();
    auto lock = scheduler.Acquire();
    if (!scheduler.IsLiving(lock, task) || Scheduler::RunState(task) != TS_WAIT) return 0;
    return task->tc_SigWait;
}

}  // namespace exec
