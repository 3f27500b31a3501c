// Counts every allocation made through operator new anywhere in the
// benchmark program. The stand-in's AllocMem, AllocVec and system records
// are made with operator new as well, so they count too; memory that C
// libraries take with malloc (libpulse) does not.
#pragma once

#include <cstdint>

// Allocations made so far by every thread of the program.
std::uint64_t AllocationsSoFar();
