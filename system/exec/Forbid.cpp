// Forbid and Permit. There is no preemption to switch off on real threads:
// Forbid instead keeps every other task from coming back out of a sleep, and
// from taking Forbid itself, until the holder permits or ends.
#include "system/exec/TaskControl.h"

namespace exec {

void Forbid() {
    Task* self = CurrentTask();
    Scheduler& scheduler = Scheduler::Instance();
    auto lock = scheduler.Acquire();
    scheduler.Forbid(lock, self);
}

void Permit() {
    Task* self = CurrentTask();
    Scheduler& scheduler = Scheduler::Instance();
    auto lock = scheduler.Acquire();
    scheduler.Permit(lock, self);
}

}  // namespace exec
