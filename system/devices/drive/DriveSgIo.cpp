/*
 * Serves exec requests by running SCSI commands on host device files. OpenUnit keeps one HostUnit
 * per unit number, which counts its opens and holds a transport while the count is above zero.
 * Perform registers a stop source for the request and hands it to the unit; PerformDriveRequest
 * then calls back into the unit's Execute, which goes through RunHostCommand. The driver's mutex
 * guards the maps and the failure text, each unit's own mutex guards its transport, and the
 * driver's is released before a unit is entered.
 */
#include "system/devices/drive/DriveSgIo.h"

#include "system/devices/drive/DriveRequest.h"
#include "system/devices/drive/HostCommand.h"
#include "system/devices/drive/LinuxSgIoTransport.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace drive {
namespace {

// A host that does not report its limit (not a SCSI device file) gets reads
// in pieces the smallest common queues take.
constexpr std::size_t kUnreportedTransferLimit = 64 * 1024;

}  // namespace

// One drive of the host: its open device file, used by one request at a time.
class DriveSgIo::HostUnit final : public ScsiTarget {
public:
    explicit HostUnit(const SgIoOptions& options) : options_(options) {}

    int Open(const TransportFactory& factory, const std::string& path) {
        std::lock_guard lock(mutex_);
        // Later opens share the transport of the first and only raise the count.
        if (opens_++ > 0) return 0;
        transport_ = factory();
        if (const int error = transport_->Open(path)) {
            transport_.reset();
            // A failed first open leaves the unit as if never opened, so the next open tries the
            // device again.
            opens_ = 0;
            return error;
        }
        const std::size_t limit = transport_->TransferLimit();
        transferLimit_ = limit != 0 ? limit : kUnreportedTransferLimit;
        return 0;
    }

    void Close() {
        std::lock_guard lock(mutex_);
        // With two opens, the first close only lowers the count to 1; the second closes the
        // device. A close without an open does nothing.
        if (opens_ == 0 || --opens_ > 0) return;
        transport_->Close();
        transport_.reset();
    }

    // Holds the unit's mutex for the whole request, so an open or close from another thread waits
    // until the command has ended. The stop token is dropped afterwards so that an abort cannot
    // carry over to the next request.
    void Perform(IORequest* request, std::stop_token stop) {
        std::lock_guard lock(mutex_);
        stop_ = std::move(stop);
        PerformDriveRequest(request, *this);
        stop_ = {};
    }

    // Called from within Perform, which already holds the mutex; locking it here would deadlock.
    // With the default options START STOP UNIT gets 60 seconds and other commands 30.
    ScsiResult Execute(const ScsiCommandView& command) override {
        if (!transport_) return ScsiResult::Failed(DeliveryOutcome::NoDevice);
        const bool movesTray = !command.cdb.empty() && command.cdb[0] == mmc::kStartStopUnit;
        const HostCommandSettings settings{transferLimit_, movesTray ? options_.trayTimeout : options_.commandTimeout,
                                           options_.becomingReadyPause, stop_};
        return RunHostCommand(*transport_, command, settings);
    }

private:
    // Refers to the driver's own options, so a unit must not outlive its driver.
    const SgIoOptions& options_;
    std::mutex mutex_;
    unsigned opens_ = 0;
    std::unique_ptr<SgIoTransport> transport_;
    std::stop_token stop_;  // of the request in progress
    std::size_t transferLimit_ = kUnreportedTransferLimit;
};

namespace {

// Who may open a drive's device file: its group grants the access.
std::string GroupAdvice(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return "only members of the group that owns it (often cdrom) may use the drive";
    // A group id without a name is shown as its number.
    const group* owner = getgrgid(status.st_gid);
    const std::string name = owner ? owner->gr_name : std::to_string(status.st_gid);
    return "members of group '" + name + "' may use the drive: sudo usermod -aG " + name +
           " \"$USER\", then log in again";
}

}  // namespace

DriveSgIo::DriveSgIo() : DriveSgIo([] { return std::make_unique<LinuxSgIoTransport>(); }) {}

DriveSgIo::DriveSgIo(TransportFactory factory, SgIoOptions options)
    : factory_(std::move(factory)), options_(std::move(options)) {}

// No request may be performed while the units are destroyed.
DriveSgIo::~DriveSgIo() { StopUnits(); }

std::string DriveSgIo::LastOpenFailure() const {
    std::lock_guard lock(mutex_);
    return lastOpenFailure_;
}

BYTE DriveSgIo::OpenUnit(ULONG unitNumber, ULONG) {
    const std::string path = options_.devicePrefix + std::to_string(unitNumber);
    HostUnit* unit = nullptr;
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<HostUnit>& slot = units_[unitNumber];
        // Units stay in the map after their last close, so the plain pointer remains valid once
        // the lock is released.
        if (!slot) slot = std::make_unique<HostUnit>(options_);
        unit = slot.get();
    }
    const int error = unit->Open(factory_, path);
    if (error == 0) return 0;
    std::string reason = "cannot open " + path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM) reason += "; " + GroupAdvice(path);
    if (error == ENOENT || error == ENXIO || error == ENODEV) reason += "; the host has no such drive";
    std::lock_guard lock(mutex_);
    lastOpenFailure_ = reason;
    return IOERR_OPENFAIL;
}

void DriveSgIo::CloseUnit(ULONG unitNumber) {
    std::unique_lock lock(mutex_);
    const auto found = units_.find(unitNumber);
    if (found == units_.end()) return;
    HostUnit* unit = found->second.get();
    lock.unlock();
    unit->Close();
}

void DriveSgIo::Perform(IORequest* request) {
    std::unique_lock lock(mutex_);
    HostUnit* unit = units_.at(UnitNumber(request)).get();
    // The entry made here is what AbortPerform looks up; it is erased once the unit is done with
    // the request.
    const std::stop_token stop = performing_[request].get_token();
    lock.unlock();
    unit->Perform(request, stop);
    lock.lock();
    performing_.erase(request);
}

// Takes only the driver's mutex, since the unit's is held by the very command to be stopped. A
// request that is not being performed is left alone.
void DriveSgIo::AbortPerform(IORequest* request) {
    std::lock_guard lock(mutex_);
    const auto found = performing_.find(request);
    if (found != performing_.end()) found->second.request_stop();
}

DriveSgIo& SystemSgIoDrive() { return exec::SystemDevice<DriveSgIo>(); }

}  // namespace drive
