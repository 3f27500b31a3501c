/*
 * Keeps one MmcDrive per unit and runs the requests of the device queue against it. Perform notes
 * the request and its stop source under the unit, then lets PerformDriveRequest work on the drive
 * through an AbortableDrive; AbortPerform finds the same entry and triggers the source. One mutex
 * guards both maps, and it is released while a request runs.
 */
#include "system/devices/drive/DriveImage.h"

#include "system/devices/Trackdisk.h"
#include "system/devices/drive/DriveRequest.h"
#include "system/devices/drive/ImageLoader.h"
#include "system/exec/FaultInjection.h"

namespace drive {

// A unit's drive as the target of one request, with that request's stop token.
class DriveImage::AbortableDrive final : public ScsiTarget {
public:
    AbortableDrive(MmcDrive& drive, std::stop_token stop) : drive_(drive), stop_(std::move(stop)) {}
    // An eject request can send two commands; both get the same token, so one abort covers the
    // whole request.
    ScsiResult Execute(const ScsiCommandView& command) override {
        return drive_.Execute(command.cdb, command.data, stop_);
    }

private:
    MmcDrive& drive_;
    std::stop_token stop_;
};

DriveImage::DriveImage() = default;

// No request may be performed while the drives are destroyed.
DriveImage::~DriveImage() { StopUnits(); }

std::optional<ImageError> DriveImage::InsertImage(ULONG unit, const std::filesystem::path& sheet) {
    try {
        // The image is loaded before the drive is looked up or made, so a failed load neither
        // disturbs the present disc nor creates the unit.
        InsertDisc(unit, std::make_shared<const DiscImage>(LoadDiscImage(sheet)));
        return std::nullopt;
    } catch (const ImageError& error) {
        return error;
    }
}

void DriveImage::InsertDisc(ULONG unit, std::shared_ptr<const DiscImage> disc) {
    DriveFor(unit).InsertDisc(std::move(disc));
}

// Called for its side effect of making the drive; a unit that exists keeps its disc and options.
void DriveImage::AddEmptyUnit(ULONG unit) { DriveFor(unit); }

void DriveImage::EjectDisc(ULONG unit) {
    if (MmcDrive* drive = FindDrive(unit)) drive->RemoveDisc();
}

void DriveImage::SetOptions(ULONG unit, DriveOptions options) { DriveFor(unit).SetOptions(std::move(options)); }

BYTE DriveImage::OpenUnit(ULONG unitNumber, ULONG) { return FindDrive(unitNumber) ? 0 : TDERR_BadUnitNum; }

void DriveImage::Perform(IORequest* request) {
    const ULONG unit = UnitNumber(request);
    std::stop_token stop;
    {
        std::lock_guard lock(mutex_);
        Performing& performing = performing_[unit];
        // A source that has stopped a wait stays stopped; only then does the
        // unit need a new one.
        if (performing.stop.stop_requested()) performing.stop = std::stop_source();
        // Request and token are set under one lock, so an abort sees a matching pair.
        performing.request = request;
        stop = performing.stop.get_token();
    }
    // The unit was there when the request was opened, and units stay.
    AbortableDrive target(*FindDrive(unit), stop);
    // Runs without the mutex, because AbortPerform needs it to end a wait in here.
    PerformDriveRequest(request, target);
    std::lock_guard lock(mutex_);
    // From here on, a late abort of this request no longer matches and cannot stop the unit's next
    // one.
    performing_[unit].request = nullptr;
}

bool DriveImage::PerformsAtOnce(const IORequest* request) const {
    std::lock_guard lock(mutex_);
    const auto found = drives_.find(UnitNumber(request));
    return found != drives_.end() && !found->second->ReadsTakeTime();
}

void DriveImage::AbortPerform(IORequest* request) {
    std::lock_guard lock(mutex_);
    const auto found = performing_.find(UnitNumber(request));
    if (found != performing_.end() && found->second.request == request) found->second.stop.request_stop();
}

MmcDrive& DriveImage::DriveFor(ULONG unit) {
    std::lock_guard lock(mutex_);
    std::unique_ptr<MmcDrive>& drive = drives_[unit];
    if (!drive) drive = std::make_unique<MmcDrive>();
    // The reference outlives the lock because drives are not erased from the map while the device
    // lives, and adding other units does not move them.
    return *drive;
}

MmcDrive* DriveImage::FindDrive(ULONG unit) {
    std::lock_guard lock(mutex_);
    const auto found = drives_.find(unit);
    return found == drives_.end() ? nullptr : found->second.get();
}

DriveImage& SystemImageDrive() { return exec::SystemDevice<DriveImage>(); }

std::optional<ImageError> InsertImage(ULONG unit, const std::filesystem::path& sheet, DriveOptions options) {
    DriveImage& device = SystemImageDrive();
    for (const std::uint32_t lba : exec::faults::ReadFailuresFromEnvironment()) options.faults.failAt.push_back(lba);
    // The options, with the environment's failing frames added to the caller's own, take effect
    // only once the disc is in.
    std::optional<ImageError> error = device.InsertImage(unit, sheet);
    if (!error) device.SetOptions(unit, std::move(options));
    return error;
}

void EjectImage(ULONG unit) { SystemImageDrive().EjectDisc(unit); }

}  // namespace drive
