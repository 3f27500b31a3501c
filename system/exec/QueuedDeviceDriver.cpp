#include "system/exec/QueuedDeviceDriver.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <thread>
#include <time.h>
#include <vector>

namespace exec {

struct QueuedDeviceDriver::UnitQueue {
    Unit unit{};  // first, so that io_Unit leads back here
    ULONG number = 0;
    std::deque<IORequest*> waiting;
    IORequest* current = nullptr;
    bool currentHere = false;  // current is performed on its sender's task
    // Senders that perform at once take turns in the order they came:
    // turnsTaken counts the turns handed out, turnsDone those finished.
    std::uint64_t turnsTaken = 0;
    std::uint64_t turnsDone = 0;
    bool stopping = false;
    std::chrono::nanoseconds performCpu{0};  // spent in Perform, on whichever task
    std::condition_variable wake;
    std::condition_variable turn;
    std::thread worker;
};

namespace {

std::chrono::nanoseconds ThreadCpuTime() {
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

void ReplyAborted(IORequest* request) {
    request->io_Flags &= ~IOF_QUICK;
    request->io_Error = IOERR_ABORTED;
    ReplyMsg(&request->io_Message);
}

}  // namespace

QueuedDeviceDriver::QueuedDeviceDriver() = default;
QueuedDeviceDriver::~QueuedDeviceDriver() { StopUnits(); }

ULONG QueuedDeviceDriver::UnitNumber(const IORequest* request) {
    return reinterpret_cast<const UnitQueue*>(request->io_Unit)->number;
}

std::optional<std::chrono::nanoseconds> QueuedDeviceDriver::UnitCpuTime(ULONG unitNumber) {
    std::lock_guard guard(lock_);
    const auto found = units_.find(unitNumber);
    if (found == units_.end()) return std::nullopt;
    return found->second->performCpu;
}

void QueuedDeviceDriver::PerformCounted(UnitQueue& unit, IORequest* request, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    const std::chrono::nanoseconds started = ThreadCpuTime();
    Perform(request);
    const std::chrono::nanoseconds spent = ThreadCpuTime() - started;
    lock.lock();
    unit.performCpu += spent;
}

BYTE QueuedDeviceDriver::OpenUnit(ULONG, ULONG) { return 0; }
void QueuedDeviceDriver::CloseUnit(ULONG) {}
void QueuedDeviceDriver::AbortPerform(IORequest*) {}
bool QueuedDeviceDriver::PerformsAtOnce(const IORequest*) const { return false; }

QueuedDeviceDriver::UnitQueue& QueuedDeviceDriver::UnitFor(ULONG unitNumber) {
    std::unique_ptr<UnitQueue>& slot = units_[unitNumber];
    if (!slot) {
        slot = std::make_unique<UnitQueue>();
        slot->number = unitNumber;
        slot->unit.unit_MsgPort.mp_Node.ln_Type = NT_MSGPORT;
        slot->unit.unit_MsgPort.mp_Flags = PA_IGNORE;
        NewList(&slot->unit.unit_MsgPort.mp_MsgList);
        UnitQueue* unit = slot.get();
        slot->worker = std::thread([this, unit] { Serve(*unit); });
    }
    return *slot;
}

BYTE QueuedDeviceDriver::Open(IORequest* request, ULONG unitNumber, ULONG flags) {
    if (const BYTE error = OpenUnit(unitNumber, flags)) return error;
    std::lock_guard guard(lock_);
    if (stopped_) return IOERR_UNITBUSY;
    UnitQueue& unit = UnitFor(unitNumber);
    ++unit.unit.unit_OpenCnt;
    request->io_Unit = &unit.unit;
    return 0;
}

void QueuedDeviceDriver::Close(IORequest* request) {
    const ULONG unitNumber = UnitNumber(request);
    {
        std::lock_guard guard(lock_);
        --reinterpret_cast<UnitQueue*>(request->io_Unit)->unit.unit_OpenCnt;
    }
    CloseUnit(unitNumber);
}

void QueuedDeviceDriver::BeginIO(IORequest* request) {
    auto* unit = reinterpret_cast<UnitQueue*>(request->io_Unit);
    std::unique_lock lock(lock_);
    if (unit->stopping) {
        lock.unlock();
        ReplyAborted(request);
        return;
    }
    const bool workerBusy = unit->current && !unit->currentHere;
    if (!PerformsAtOnce(request) || workerBusy || !unit->waiting.empty()) {
        request->io_Flags &= ~IOF_QUICK;
        unit->waiting.push_back(request);
        unit->wake.notify_one();
        return;
    }
    if (!PerformHere(*unit, request, lock)) {
        lock.unlock();
        ReplyAborted(request);
        return;
    }
    lock.unlock();
    if ((request->io_Flags & IOF_QUICK) == 0) ReplyMsg(&request->io_Message);
}

// Another sender's request performed at once holds the unit only as long as
// it takes to answer from memory: this sender waits its turn here rather
// than hand its request to the worker, which would cost two thread switches
// and send the requests after it down the same way.
bool QueuedDeviceDriver::PerformHere(UnitQueue& unit, IORequest* request, std::unique_lock<std::mutex>& lock) {
    const std::uint64_t turn = unit.turnsTaken++;
    ++performingHere_;
    unit.turn.wait(lock, [&] { return unit.stopping || (turn == unit.turnsDone && !unit.current); });
    const bool performs = !unit.stopping;
    if (performs) {
        unit.current = request;
        unit.currentHere = true;
        PerformCounted(unit, request, lock);
        unit.current = nullptr;
        unit.currentHere = false;
        ++unit.turnsDone;
        unit.turn.notify_all();
        // Requests queued meanwhile waited for the turns; the worker takes them now.
        if (!unit.waiting.empty()) unit.wake.notify_one();
    }
    --performingHere_;
    performedHere_.notify_all();
    return performs;
}

void QueuedDeviceDriver::AbortIO(IORequest* request) {
    auto* unit = reinterpret_cast<UnitQueue*>(request->io_Unit);
    {
        std::lock_guard guard(lock_);
        if (unit->current == request) {
            AbortPerform(request);
            return;
        }
        auto queued = std::find(unit->waiting.begin(), unit->waiting.end(), request);
        if (queued == unit->waiting.end()) return;
        unit->waiting.erase(queued);
    }
    ReplyAborted(request);
}

void QueuedDeviceDriver::Serve(UnitQueue& unit) {
    std::unique_lock lock(lock_);
    for (;;) {
        unit.wake.wait(lock, [&unit] {
            return unit.stopping || (!unit.waiting.empty() && !unit.current && unit.turnsTaken == unit.turnsDone);
        });
        if (unit.stopping) return;
        IORequest* request = unit.waiting.front();
        unit.waiting.pop_front();
        unit.current = request;
        PerformCounted(unit, request, lock);
        // Once it is no longer current, AbortIO leaves the request alone.
        unit.current = nullptr;
        lock.unlock();
        ReplyMsg(&request->io_Message);
        lock.lock();
    }
}

void QueuedDeviceDriver::StopUnits() {
    std::vector<IORequest*> aborted;
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        for (auto& [number, unit] : units_) {
            unit->stopping = true;
            aborted.insert(aborted.end(), unit->waiting.begin(), unit->waiting.end());
            unit->waiting.clear();
            unit->wake.notify_one();
            unit->turn.notify_all();
        }
    }
    for (IORequest* request : aborted) ReplyAborted(request);
    {
        // A derived driver destroys its part after this: no Perform may run.
        std::unique_lock lock(lock_);
        performedHere_.wait(lock, [this] { return performingHere_ == 0; });
    }
    // No unit is added once stopped_ is set, so the map can be walked unlocked.
    for (auto& [number, unit] : units_) {
        if (unit->worker.joinable()) unit->worker.join();
    }
}

}  // namespace exec
