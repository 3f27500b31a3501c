// Counts every allocation made through operator new anywhere in the program
// that links AllocationCount.cpp. The stand-in's AllocMem, AllocVec and
// system records are made with operator new as well, so they count too;
// memory that C libraries take with malloc (libpulse) does not.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct Task;

// Allocations made so far by every thread of the program.
std::uint64_t AllocationsSoFar();

namespace tunavox::test {

// Counts the allocations made on chosen tasks while a watch lasts, leaving
// out those a device's own code makes on them (exec::InDeviceCode): what
// the library itself allocates there.
class TaskAllocations {
public:
    static constexpr std::size_t kMostTasks = 8;

    // Starts a watch of these tasks with a count of 0.
    static void Watch(std::initializer_list<Task*> tasks);
    // Ends the watch; returns what it counted.
    static std::uint64_t Stop();
    // The call stack of the first allocation the last watch counted, one
    // frame a line; empty when it counted none.
    static std::string FirstStack();
};

}  // namespace tunavox::test
