/*
 * Routes each request to the opening it belongs to. Open gets a sink, wraps it in a unit and
 * stores the unit's record in io_Unit; BeginIO, AbortIO and Close look that pointer up again, so
 * copies of the request reach the same unit. Units report back through callbacks that touch only
 * the atomic counters and a failure text with its own lock.
 */
#include "system/devices/audio/AhiDevice.h"

#include <cstdio>

namespace audio {
namespace {

AudioSinkFactory::Opened OpenSystemOutput(const AudioFormat& format) {
    return AudioSinkFactory::Open(AudioSinkFactory::Setting(), format);
}

void ReportToStandardError(const std::string& message) { std::fprintf(stderr, "ahi.device: %s\n", message.c_str()); }

AHIRequest* AsAhiRequest(IORequest* request) { return reinterpret_cast<AHIRequest*>(request); }

}  // namespace

AhiDevice::AhiDevice() : AhiDevice(OpenSystemOutput, ReportToStandardError) {}

AhiDevice::AhiDevice(SinkOpener opener, AhiUnit::Reporter report)
    : opener_(std::move(opener)), report_(std::move(report)) {}

AhiDevice::~AhiDevice() {
    std::lock_guard lock(mutex_);
    // Cleared here rather than by member destruction: the failure lock and the counters are
    // declared after units_, so they would be gone before the units made their last callbacks.
    units_.clear();
}

BYTE AhiDevice::Open(IORequest* request, ULONG unitNumber, ULONG) {
    const UWORD version = AsAhiRequest(request)->ahir_Version;
    std::string failure;
    if (unitNumber != 0) {
        failure = "ahi.device has unit 0 only, not unit " + std::to_string(unitNumber);
    } else if (version > kVersion) {
        failure = "ahi.device is version " + std::to_string(kVersion) + ", the opener needs version " +
                  std::to_string(version);
    }
    // Opened without the lock: reaching a sound server may take a while, and
    // the openings already playing must not wait for it.
    const AudioFormat format;
    // A refused unit number or version skips the opener and leaves the sink null, so both kinds of
    // failure meet in the check below.
    auto opened = failure.empty() ? opener_(format) : AudioSinkFactory::Opened{};
    std::lock_guard lock(mutex_);
    if (!opened.sink) {
        lastOpenFailure_ = failure.empty() ? opened.reason : failure;
        return IOERR_OPENFAIL;
    }
    AhiUnit::Observer observer{[this](const std::string& reason) {
                                   // This must not take mutex_: the destructor holds that while it
                                   // waits for a unit's watcher, which may be making this very
                                   // call.
                                   std::lock_guard failureLock(failureMutex_);
                                   outputFailure_ = reason;
                               },
                               [this](std::uint64_t frames) { framesHeard_ += frames; },
                               [this](std::uint64_t frames) { framesQueued_ += frames; }};
    auto unit = std::make_unique<AhiUnit>(std::move(opened.sink), format, opener_, report_, std::move(observer));
    request->io_Unit = unit->Record();
    // Record() is read before emplace takes the unit over, since std::move by itself moves
    // nothing.
    units_.emplace(unit->Record(), std::move(unit));
    return 0;
}

void AhiDevice::Close(IORequest* request) {
    std::unique_ptr<AhiUnit> closing;
    {
        std::lock_guard lock(mutex_);
        const auto found = units_.find(request->io_Unit);
        // A request that matches no open unit, as after an earlier Close, is left alone.
        if (found == units_.end()) return;
        closing = std::move(found->second);
        units_.erase(found);
    }
    // Destroyed outside the lock: it waits for its watcher thread.
}

// Every request is replied, at once or once it has played: none stays quick.
void AhiDevice::BeginIO(IORequest* request) {
    request->io_Flags &= ~IOF_QUICK;
    if (AhiUnit* unit = UnitOf(request)) {
        unit->Begin(AsAhiRequest(request));
        return;
    }
    // Without a unit nobody else would reply, and a task waiting for this request would wait
    // forever.
    request->io_Error = IOERR_OPENFAIL;
    exec::ReplyMsg(&request->io_Message);
}

void AhiDevice::AbortIO(IORequest* request) {
    if (AhiUnit* unit = UnitOf(request)) unit->Abort(AsAhiRequest(request));
}

std::string AhiDevice::LastOpenFailure() const {
    std::lock_guard lock(mutex_);
    return lastOpenFailure_;
}

std::string AhiDevice::OutputFailure() const {
    std::lock_guard lock(failureMutex_);
    return outputFailure_;
}

std::string AhiDevice::OutputName(const IORequest* request) {
    AhiUnit* unit = UnitOf(request);
    return unit ? unit->OutputName() : std::string();
}

AhiUnit* AhiDevice::UnitOf(const IORequest* request) {
    std::lock_guard lock(mutex_);
    // io_Unit serves only as a key and is not dereferenced, so the pointer left behind by a closed
    // opening can still be looked up.
    const auto found = units_.find(request->io_Unit);
    return found == units_.end() ? nullptr : found->second.get();
}

AhiDevice& SystemAhiDevice() { return exec::SystemDevice<AhiDevice>(); }

}  // namespace audio
