// What the system keeps for a task beyond its Task record: the condition
// variable the task sleeps on. Task::tc_State_ points here. The record itself
// stays plain data; everything in it is guarded by the exec lock (Scheduler).
#pragma once

#include <condition_variable>

namespace exec {

struct TaskState {
    std::condition_variable wake;
};

}  // namespace exec
