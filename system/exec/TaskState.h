// What the system keeps for a task beyond its Task record: the condition
// variable the task sleeps on, and the task's lineage. Task::tc_ETask points
// here. The record itself stays plain data; everything in it is guarded by
// the exec lock (Scheduler). The lineage is set when the task is made and
// never changes.
#pragma once

#include <exec/tasks.h>

#include <condition_variable>
#include <cstdint>
#include <vector>

namespace exec {

struct TaskState {
    std::condition_variable wake;
    std::uint64_t serial = 0;              // unique for the life of the program
    std::vector<std::uint64_t> ancestors;  // serials of the task that made it, of that one's maker, ...
};

inline TaskState* StateOf(const Task* task) { return static_cast<TaskState*>(task->tc_ETask); }

}  // namespace exec
