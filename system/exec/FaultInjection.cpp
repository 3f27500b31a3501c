// Process-wide fault settings. One mutex guards them all: the checks sit on
// allocation and open paths that are not hot enough for anything finer.
#include "system/exec/FaultInjection.h"

#include "system/exec/TaskControl.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace exec::faults {
namespace {

struct FaultSettings {
    std::mutex lock;
    unsigned allocationsUntilFailure = 0;           // 0: disarmed
    std::optional<std::uint64_t> family;            // serial of the task whose family counts; none: all
    std::map<std::string, ULONG> failingLibraries;  // name -> lowest failing version
    std::set<std::string> failingDevices;
    bool failProcessCreation = false;
    unsigned wavWritesUntilFailure = 0;  // 0: disarmed
};

// A count from the environment; 0 when unset or not a number.
unsigned CountFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    return text ? unsigned(std::strtoul(text, nullptr, 10)) : 0;
}

FaultSettings& Settings() {
    // Never destroyed: threads may still allocate while the program exits.
    static FaultSettings* settings = [] {
        auto* made = new FaultSettings;
        made->wavWritesUntilFailure = CountFromEnvironment("TUNAVOX_FAIL_WAV_WRITE");
        return made;
    }();
    return *settings;
}

}  // namespace

void FailAllocation(unsigned n) { FailAllocation(n, nullptr); }

void FailAllocation(unsigned n, Task* family) {
    std::optional<std::uint64_t> serial;
    if (family != nullptr) serial = TaskSerial(family);
    std::lock_guard guard(Settings().lock);
    Settings().allocationsUntilFailure = n;
    Settings().family = serial;
}

void FailOpenLibrary(const std::string& name, ULONG minVersion) {
    std::lock_guard guard(Settings().lock);
    Settings().failingLibraries[name] = minVersion;
}

void FailOpenDevice(const std::string& name) {
    std::lock_guard guard(Settings().lock);
    Settings().failingDevices.insert(name);
}

void FailProcessCreation(bool fail) {
    std::lock_guard guard(Settings().lock);
    Settings().failProcessCreation = fail;
}

void FailWavWrite(unsigned n) {
    std::lock_guard guard(Settings().lock);
    Settings().wavWritesUntilFailure = n;
}

std::vector<std::uint32_t> ReadFailuresFromEnvironment() {
    std::vector<std::uint32_t> addresses;
    const char* text = std::getenv("TUNAVOX_FAIL_READ_AT");
    while (text && *text) {
        char* end = nullptr;
        const unsigned long lba = std::strtoul(text, &end, 10);
        if (end == text) break;
        addresses.push_back(std::uint32_t(lba));
        text = *end == ',' ? end + 1 : end;
    }
    return addresses;
}

void Reset() {
    std::lock_guard guard(Settings().lock);
    Settings().allocationsUntilFailure = 0;
    Settings().family.reset();
    Settings().failingLibraries.clear();
    Settings().failingDevices.clear();
    Settings().failProcessCreation = false;
    Settings().wavWritesUntilFailure = 0;
}

bool AllocationFailurePending() {
    std::lock_guard guard(Settings().lock);
    return Settings().allocationsUntilFailure != 0;
}

bool ShouldFailAllocation() {
    // The caller's lineage never changes, so it is read outside the lock; a
    // thread that is no task belongs to no family.
    const Task* self = CurrentTaskIfAny();
    std::lock_guard guard(Settings().lock);
    unsigned& remaining = Settings().allocationsUntilFailure;
    if (remaining == 0) return false;
    const std::optional<std::uint64_t>& family = Settings().family;
    if (family && (self == nullptr || !DescendsFrom(self, *family))) return false;
    return --remaining == 0;
}

bool ShouldFailOpenLibrary(const char* name, ULONG version) {
    if (!name) return false;
    std::lock_guard guard(Settings().lock);
    auto found = Settings().failingLibraries.find(name);
    return found != Settings().failingLibraries.end() && version >= found->second;
}

bool ShouldFailOpenDevice(const char* name) {
    if (!name) return false;
    std::lock_guard guard(Settings().lock);
    return Settings().failingDevices.count(name) != 0;
}

bool ShouldFailProcessCreation() {
    std::lock_guard guard(Settings().lock);
    return Settings().failProcessCreation;
}

bool ShouldFailWavWrite() {
    std::lock_guard guard(Settings().lock);
    unsigned& remaining = Settings().wavWritesUntilFailure;
    return remaining != 0 && --remaining == 0;
}

}  // namespace exec::faults
