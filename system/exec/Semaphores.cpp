// Signal semaphores. The record is plain data guarded by the exec lock, so it
// can sit in memory that its user frees without a destructor. A waiter queues
// a request on its own stack and sleeps until the releasing task grants it;
// grants go strictly in arrival order.
#include "system/exec/TaskControl.h"

#include "system/exec/Semaphores.h"
#include "system/exec/SystemMemory.h"

#include <algorithm>
#include <map>

namespace exec {
namespace {

enum class Hold { Exclusive, Shared };

// Who holds each semaphore shared, one entry per hold, so that a release by
// a task without a hold is caught. Kept beside the records (which stay plain
// data) and guarded by the exec lock.
class SharedHolders {
public:
    void Add(const SignalSemaphore* semaphore, Task* task) { holds_.emplace(semaphore, task); }
    // False when the task holds none.
    bool Remove(const SignalSemaphore* semaphore, const Task* task) {
        auto [first, last] = holds_.equal_range(semaphore);
        const auto found = std::find_if(first, last, [task](const auto& hold) { return hold.second == task; });
        if (found == last) return false;
        holds_.erase(found);
        return true;
    }
    // A semaphore (re)initialised at an address starts without holders.
    void Forget(const SignalSemaphore* semaphore) { holds_.erase(semaphore); }

private:
    std::multimap<const SignalSemaphore*, Task*> holds_;
};

SharedHolders& Holders() {
    static SharedHolders* holders = new SharedHolders;  // never destroyed
    return *holders;
}

bool IsFree(const SignalSemaphore* semaphore) {
    return semaphore->ss_Owner == nullptr && semaphore->ss_SharedCount == 0;
}

bool NobodyWaits(const SignalSemaphore* semaphore) { return IsListEmpty(&semaphore->ss_WaitQueue); }

// Takes the hold at once if that is possible without passing a waiter.
bool TryHoldLocked(SignalSemaphore* semaphore, Task* self, Hold hold) {
    if (semaphore->ss_Owner == self) {
        ++semaphore->ss_NestCount;
        return true;
    }
    if (!NobodyWaits(semaphore)) {
        return false;
    }
    if (hold == Hold::Exclusive && IsFree(semaphore)) {
        semaphore->ss_Owner = self;
        semaphore->ss_NestCount = 1;
        return true;
    }
    if (hold == Hold::Shared && semaphore->ss_Owner == nullptr) {
        ++semaphore->ss_SharedCount;
        ++semaphore->ss_NestCount;
        Holders().Add(semaphore, self);
        return true;
    }
    return false;
}

void GrantLocked(SignalSemaphore* semaphore, SemaphoreRequest* request) {
    Remove(&request->sr_Link);
    --semaphore->ss_QueueCount;
    if (request->sr_Shared != 0) {
        ++semaphore->ss_SharedCount;
        ++semaphore->ss_NestCount;
        Holders().Add(semaphore, request->sr_Waiter);
    } else {
        semaphore->ss_Owner = request->sr_Waiter;
        semaphore->ss_NestCount = 1;
    }
    request->sr_Granted = 1;
    Scheduler::Wake(request->sr_Waiter);
}

SemaphoreRequest* HeadRequest(SignalSemaphore* semaphore) {
    return reinterpret_cast<SemaphoreRequest*>(GetHead(&semaphore->ss_WaitQueue));
}

// The semaphore has just become free: the head of the queue gets it, and a
// shared head brings every shared request behind it up to the next
// exclusive one.
void GrantWaitersLocked(SignalSemaphore* semaphore) {
    SemaphoreRequest* head = HeadRequest(semaphore);
    if (head == nullptr) {
        return;
    }
    GrantLocked(semaphore, head);
    if (head->sr_Shared == 0) {
        return;
    }
    for (SemaphoreRequest* next = HeadRequest(semaphore); next != nullptr && next->sr_Shared != 0;
         next = HeadRequest(semaphore)) {
        GrantLocked(semaphore, next);
    }
}

void Obtain(SignalSemaphore* semaphore, Hold hold) {
    Task* self = nullptr;
    auto lock = EnterExec(self);
    Scheduler& scheduler = Scheduler::Instance();
    if (TryHoldLocked(semaphore, self, hold)) {
        return;
    }
    SemaphoreRequest request{};
    request.sr_Waiter = self;
    request.sr_Shared = hold == Hold::Shared ? 1 : 0;
    AddTail(&semaphore->ss_WaitQueue, &request.sr_Link);
    ++semaphore->ss_QueueCount;
    scheduler.SleepUntil(lock, self, [&request] { return request.sr_Granted != 0; });
}

bool Attempt(SignalSemaphore* semaphore, Hold hold) {
    Task* self = nullptr;
    auto lock = EnterExec(self);
    return TryHoldLocked(semaphore, self, hold);
}

[[noreturn]] void NotHeld(const SignalSemaphore* semaphore, const Task* self) {
    if (semaphore->ss_Owner != nullptr) {
        SystemFatal("ReleaseSemaphore(%p) by task %p: task %p holds it", static_cast<const void*>(semaphore),
                    static_cast<const void*>(self), static_cast<const void*>(semaphore->ss_Owner));
    }
    SystemFatal("ReleaseSemaphore(%p) by task %p, which does not hold it", static_cast<const void*>(semaphore),
                static_cast<const void*>(self));
}

}  // namespace

void InitSemaphore(SignalSemaphore* semaphore) {
    {
        auto lock = Scheduler::Instance().Acquire();
        Holders().Forget(semaphore);
    }
    semaphore->ss_Link.ln_Type = NT_SIGNALSEM;
    semaphore->ss_NestCount = 0;
    NewMinList(&semaphore->ss_WaitQueue);
    semaphore->ss_Owner = nullptr;
    semaphore->ss_QueueCount = 0;
    semaphore->ss_SharedCount = 0;
}

void ObtainSemaphore(SignalSemaphore* semaphore) { Obtain(semaphore, Hold::Exclusive); }
void ObtainSemaphoreShared(SignalSemaphore* semaphore) { Obtain(semaphore, Hold::Shared); }
bool AttemptSemaphore(SignalSemaphore* semaphore) { return Attempt(semaphore, Hold::Exclusive); }
bool AttemptSemaphoreShared(SignalSemaphore* semaphore) { return Attempt(semaphore, Hold::Shared); }

void ReleaseSemaphore(SignalSemaphore* semaphore) {
    Task* self = nullptr;
    auto lock = EnterExec(self);
    if (semaphore->ss_Owner != nullptr ? semaphore->ss_Owner != self : !Holders().Remove(semaphore, self)) {
        NotHeld(semaphore, self);
    }
    --semaphore->ss_NestCount;
    if (semaphore->ss_Owner != nullptr) {
        if (semaphore->ss_NestCount == 0) {
            semaphore->ss_Owner = nullptr;
            GrantWaitersLocked(semaphore);
        }
        return;
    }
    if (--semaphore->ss_SharedCount == 0) {
        GrantWaitersLocked(semaphore);
    }
}

}  // namespace exec
