// The program's operator new and delete: the C heap's, with a count of every
// allocation, and of those made on the tasks a test watches. Replacing them
// here reaches every caller in the process, the standard library's
// containers included.
#include "support/AllocationCount.h"

#include "system/exec/Io.h"
#include "system/exec/TaskControl.h"

#include <execinfo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Both allocation paths, plain and aligned, first pass through CountAllocation and then take
// memory from the C heap, so every form of delete can end in free. A running total goes up each
// time; a second count goes up only while a watch is on and the current task is in the watched
// table. The first allocation so counted also leaves its call stack. Watch clears that state, Stop
// ends the counting, and FirstStack turns the saved frames into text. The shared state is
// constant-initialised atomics, so allocations made before main count too.
std::atomic<std::uint64_t> allocations{0};

// The watch. The tasks are set before it starts and read by any thread.
std::atomic<bool> watching{false};
std::array<std::atomic<const Task*>, tunavox::test::TaskAllocations::kMostTasks> watched{};
std::atomic<std::uint64_t> counted{0};
// Where the first counted allocation was made.
constexpr int kStackFrames = 32;
std::array<void*, kStackFrames> firstStack{};
std::atomic<int> firstStackDepth{0};
std::atomic<bool> firstTaken{false};
// Set while this thread takes a stack, which may allocate itself.
thread_local bool takingStack = false;

// A null task is turned away first because unused slots hold null and would otherwise match it.
bool Watched(const Task* task) {
    return task && std::any_of(watched.begin(), watched.end(),
                               [task](const auto& entry) { return entry.load(std::memory_order_relaxed) == task; });
}

// Counts an allocation, and once more when a watched task makes it.
void CountAllocation() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // The acquire pairs with the release in Watch, so a thread that sees the watch on also sees
    // its table and cleared counts. An allocation made by backtrace stops here, in the total but
    // not in the watch; without this it would re-enter.
    if (!watching.load(std::memory_order_acquire) || takingStack) return;
    if (exec::InDeviceCode() || !Watched(exec::CurrentTaskIfAny())) return;
    counted.fetch_add(1, std::memory_order_relaxed);
    // The exchange gives false to just one thread per watch, so only that one writes firstStack.
    if (firstTaken.exchange(true)) return;
    takingStack = true;
    // The release store comes after the frames are written, so a reader that acquires a non-zero
    // depth finds them in place.
    firstStackDepth.store(backtrace(firstStack.data(), kStackFrames), std::memory_order_release);
    takingStack = false;
}

void* Allocate(std::size_t size) noexcept {
    CountAllocation();
    // malloc(0) may return null, which OrThrow would take for exhaustion, so a size of 0 asks for
    // 1 byte.
    return std::malloc(std::max<std::size_t>(size, 1));
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    CountAllocation();
    void* memory = nullptr;
    // posix_memalign refuses an alignment below a pointer's size: with 8-byte pointers, a request
    // for 4 becomes 8.
    const std::size_t bound = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&memory, bound, std::max<std::size_t>(size, 1)) == 0 ? memory : nullptr;
}

void* OrThrow(void* memory) {
    if (!memory) throw std::bad_alloc();
    return memory;
}

}  // namespace

std::uint64_t AllocationsSoFar() { return allocations.load(std::memory_order_relaxed); }

namespace tunavox::test {

void TaskAllocations::Watch(std::initializer_list<Task*> tasks) {
    // Counting is switched off before the table changes and on again only once everything is
    // reset.
    watching.store(false, std::memory_order_release);
    std::size_t n = 0;
    for (Task* task : tasks) {
        // Tasks beyond kMostTasks are dropped without notice.
        if (n < kMostTasks) watched[n++].store(task, std::memory_order_relaxed);
    }
    // Clears slots left from an earlier, longer list: with two tasks given, slots 2 to 7 become
    // null.
    for (; n < kMostTasks; ++n) watched[n].store(nullptr, std::memory_order_relaxed);
    counted.store(0, std::memory_order_relaxed);
    firstStackDepth.store(0, std::memory_order_relaxed);
    firstTaken.store(false, std::memory_order_relaxed);
    watching.store(true, std::memory_order_release);
}

std::uint64_t TaskAllocations::Stop() {
    watching.store(false, std::memory_order_release);
    // The count and the stack stay until the next Watch, so FirstStack can be called after this.
    return counted.load(std::memory_order_relaxed);
}

// Building the string uses operator new, so a call on a watched task during a watch would itself
// be counted.
std::string TaskAllocations::FirstStack() {
    const int depth = firstStackDepth.load(std::memory_order_acquire);
    if (depth <= 0) return {};
    char** names = backtrace_symbols(firstStack.data(), depth);
    if (!names) return {};
    std::string stack;
    for (int i = 0; i < depth; ++i) stack += std::string(names[i]) + "\n";
    // backtrace_symbols returns a single malloc block holding the pointers and their text, so one
    // free releases it all.
    std::free(names);
    return stack;
}

}  // namespace tunavox::test

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return OrThrow(AllocateAligned(size, alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return OrThrow(AllocateAligned(size, alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
