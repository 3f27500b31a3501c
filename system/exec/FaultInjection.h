// Fault injection for tests: makes chosen system calls fail so that the
// failure paths of callers can be exercised. Settings are process-wide and
// cleared with Reset().
#pragma once

#include "system/exec/Types.h"

struct Task;

#include <cstdint>
#include <string>
#include <vector>

namespace exec::faults {

// The n-th allocation from now (1 = the next one) fails; 0 disarms.
// Covers AllocMem, AllocMemAligned, AllocVec(Tags) and AllocSysObject.
void FailAllocation(unsigned n);
// The same, counting only the allocations of one family of tasks: the given
// task and every process made by it, or by one of those in turn, also those
// made after this call. Other tasks and the devices' threads allocate beside
// them uncounted, so "the n-th allocation of this call and of the processes
// it starts" fails the same way in every run. A null family counts all.
void FailAllocation(unsigned n, Task* family);
// OpenLibrary of that name fails when the version asked for is at least
// minVersion (0: always).
void FailOpenLibrary(const std::string& name, ULONG minVersion = 0);
// OpenDevice of that name fails with IOERR_OPENFAIL.
void FailOpenDevice(const std::string& name);
// Process creation (CreateNewProc) fails.
void FailProcessCreation(bool fail);
// The n-th write of samples to a WAV file from now (1 = the next one) fails
// as on a full disk: part of its bytes, not a whole number of frames, reach
// the file, then the write fails with ENOSPC; 0 disarms. A process started
// with the environment variable TUNAVOX_FAIL_WAV_WRITE=n (a tool under test)
// begins with it armed.
void FailWavWrite(unsigned n);
// The frames (LBAs) a process started with TUNAVOX_FAIL_READ_AT=lba,lba,...
// (a tool under test) finds unreadable on the discs its image drive loads.
std::vector<std::uint32_t> ReadFailuresFromEnvironment();
void Reset();
// True while an allocation failure is armed and has not yet fired; a test
// that fails each allocation in turn stops when a run leaves it pending.
bool AllocationFailurePending();

// Queried by the system itself.
bool ShouldFailAllocation();
bool ShouldFailOpenLibrary(const char* name, ULONG version);
bool ShouldFailOpenDevice(const char* name);
bool ShouldFailProcessCreation();
bool ShouldFailWavWrite();

}  // namespace exec::faults
