// Mutexes: an exclusive, recursive, first-come-first-served lock. A
// semaphore held only exclusively is exactly that, so the mutex is one.
#include "system/exec/Semaphores.h"

#include <new>

struct Mutex {
    SignalSemaphore semaphore;
};

namespace exec {

Mutex* CreateMutex() {
    auto* mutex = new (std::nothrow) Mutex{};
    if (mutex != nullptr) {
        InitSemaphore(&mutex->semaphore);
    }
    return mutex;
}

void DeleteMutex(Mutex* mutex) { delete mutex; }

void MutexObtain(Mutex* mutex) { ObtainSemaphore(&mutex->semaphore); }
bool MutexAttempt(Mutex* mutex) { return AttemptSemaphore(&mutex->semaphore); }
void MutexRelease(Mutex* mutex) { ReleaseSemaphore(&mutex->semaphore); }

}  // namespace exec
