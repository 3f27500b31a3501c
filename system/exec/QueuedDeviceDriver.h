// A base for drivers whose units serve requests one at a time, in the order
// they were sent, on a worker thread of each unit's own: requests from
// several tasks to one unit are so ordered by the unit. A unit's worker
// starts with the unit's first open and runs until StopUnits (or the
// driver's destruction); the unit record, and so io_Unit, stays the same
// for every open of that unit number.
//
// Producers: any task, through SendIO (BeginIO) and AbortIO. Consumer: the
// unit's worker, which calls Perform and then replies the request. A request
// that the driver says it can finish at once (PerformsAtOnce) is performed
// on the sender's task inside BeginIO instead, when nothing is queued for
// the worker: no hand-off to the worker and back. Senders that come while
// another performs at once wait their turn, in the order they came. Such a
// request is then replied, or, sent by DoIO with IOF_QUICK, left quick and
// not replied; AbortIO leaves it to finish, as it does a request in progress
// that cannot be cut short.
#pragma once

#include "system/exec/Io.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace exec {

class QueuedDeviceDriver : public DeviceDriver {
public:
    QueuedDeviceDriver();
    // Stops the workers; a derived driver calls StopUnits in its own
    // destructor so that no Perform runs while its part is destroyed.
    ~QueuedDeviceDriver() override;
    QueuedDeviceDriver(const QueuedDeviceDriver&) = delete;
    QueuedDeviceDriver& operator=(const QueuedDeviceDriver&) = delete;

    BYTE Open(IORequest* request, ULONG unitNumber, ULONG flags) final;
    void Close(IORequest* request) final;
    // Queues the request behind the unit's others.
    void BeginIO(IORequest* request) final;
    // A queued request is taken out and replied at once with IOERR_ABORTED;
    // the one being performed is handed to AbortPerform; a finished one is
    // left alone.
    void AbortIO(IORequest* request) final;

    // The unit number a request was opened on.
    static ULONG UnitNumber(const IORequest* request);

    // CPU time (user and system) spent so far performing the unit's
    // requests, on its worker or on the senders' tasks, so that a benchmark
    // can show a drive's share of a pipeline; none for a unit never opened.
    std::optional<std::chrono::nanoseconds> UnitCpuTime(ULONG unitNumber);

protected:
    // Accepts (0) or refuses (an io_Error) each open of a unit, before the
    // request is bound to it. Runs on the opener's task.
    virtual BYTE OpenUnit(ULONG unitNumber, ULONG flags);
    virtual void CloseUnit(ULONG unitNumber);
    // Carries out one request on the unit's worker: sets io_Error, io_Actual
    // and so on. The framework replies the request when it returns.
    virtual void Perform(IORequest* request) = 0;
    // Asks the Perform in progress for this request to end early (and set
    // IOERR_ABORTED). Called on the aborting task with the driver's lock
    // held, so it must only flag; by default the request runs to its end.
    virtual void AbortPerform(IORequest* request);
    // Whether the request takes no waiting (no modelled delay, no device to
    // wait for), so that the sender's task may perform it. Called on the
    // sender's task with the driver's lock held, so it must not wait for
    // anything a Perform holds; by default none does.
    virtual bool PerformsAtOnce(const IORequest* request) const;

    // Ends every worker after its current request; requests still queued,
    // and any sent later, are replied with IOERR_ABORTED; later opens fail
    // with IOERR_UNITBUSY. Idempotent.
    void StopUnits();

private:
    struct UnitQueue;

    UnitQueue& UnitFor(ULONG unitNumber);
    void Serve(UnitQueue& unit);
    // Performs the request on the calling task once its turn comes; false
    // when the unit stopped first. The lock is held on entry and on return.
    bool PerformHere(UnitQueue& unit, IORequest* request, std::unique_lock<std::mutex>& lock);
    // Performs the request with the lock let go, and counts the CPU time it took.
    void PerformCounted(UnitQueue& unit, IORequest* request, std::unique_lock<std::mutex>& lock);

    std::mutex lock_;
    std::map<ULONG, std::unique_ptr<UnitQueue>> units_;
    bool stopped_ = false;    // after StopUnits: no more opens
    int performingHere_ = 0;  // senders performing at once, or waiting their turn to
    std::condition_variable performedHere_;
};

}  // namespace exec
