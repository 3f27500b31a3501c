// One process: the Process record with the task state behind it, the thread
// that runs the entry routine as that task, and a watcher thread that joins
// it. Once Start has succeeded the watcher owns the object: after the join it
// drops a Forbid the process still held, sends the death message and deletes
// the object, so the message never arrives while the process's thread runs.
#pragma once

#include "system/dos/Dos.h"
#include "system/exec/TaskState.h"

#include <future>
#include <string>
#include <thread>

namespace dos {

class ProcessControl {
public:
    struct Settings {
        ProcessEntry entry = nullptr;
        std::string name;
        BYTE priority = 0;
        DeathMessage* deathMessage = nullptr;  // sent to its mn_ReplyPort at the end, or null
    };

    explicit ProcessControl(Settings settings);
    ProcessControl(const ProcessControl&) = delete;
    ProcessControl& operator=(const ProcessControl&) = delete;

    Process* process() { return &process_; }

    // Starts the process. False when no thread could be had: then nothing
    // runs and the caller still owns (and deletes) the object.
    bool Start();

private:
    void Watch(std::promise<bool> launched);
    void Run();
    void Finish();

    Process process_{};
    exec::TaskState taskState_;
    std::string name_;
    ProcessEntry entry_;
    DeathMessage* deathMessage_;
    std::thread thread_;
};

}  // namespace dos
