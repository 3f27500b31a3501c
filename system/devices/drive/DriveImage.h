// image.device: virtual CD drives over disc images. Each unit is a virtual
// MMC drive (MmcDrive) that serves HD_SCSICMD and TD_EJECT one request at a
// time, in the order sent. A unit exists once the stand-in has been told
// about it (InsertImage, AddEmptyUnit); opening any other unit number fails
// with TDERR_BadUnitNum.
#pragma once

#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/MmcDrive.h"
#include "system/exec/QueuedDeviceDriver.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace drive {

class DriveImage final : public exec::QueuedDeviceDriver {
public:
    static constexpr CONST_STRPTR kName = "image.device";

    DriveImage();
    ~DriveImage() override;

    // Opens the image and puts it into the unit's drive (made if needed),
    // replacing any disc there. On failure the unit keeps what it had.
    std::optional<ImageError> InsertImage(ULONG unit, const std::filesystem::path& sheet);
    void InsertDisc(ULONG unit, std::shared_ptr<const DiscImage> disc);
    void AddEmptyUnit(ULONG unit);
    void EjectDisc(ULONG unit);
    void SetOptions(ULONG unit, DriveOptions options);

protected:
    BYTE OpenUnit(ULONG unitNumber, ULONG flags) override;
    void Perform(IORequest* request) override;
    // Ends the wait of a read that the speed model slows.
    void AbortPerform(IORequest* request) override;
    // A drive without a speed model answers from memory and the image file
    // without waiting: the sender's task performs the request.
    bool PerformsAtOnce(const IORequest* request) const override;

private:
    class AbortableDrive;

    MmcDrive& DriveFor(ULONG unit);  // made if needed
    MmcDrive* FindDrive(ULONG unit);

    mutable std::mutex mutex_;
    std::map<ULONG, std::unique_ptr<MmcDrive>> drives_;
    // The request each unit performs, and the source that stops its wait.
    // A unit keeps its source from one request to the next until it has
    // stopped one, so reading allocates nothing.
    struct Performing {
        const IORequest* request = nullptr;
        std::stop_source stop;
    };
    std::map<ULONG, Performing> performing_;
};

// The system's image.device: made and added under its name on the first
// call, and kept for the rest of the process.
DriveImage& SystemImageDrive();

// Shorthands on the system's image.device. A disc inserted here also fails
// at the frames TUNAVOX_FAIL_READ_AT names (exec::faults), so a test can
// plant a read error in a tool it runs.
std::optional<ImageError> InsertImage(ULONG unit, const std::filesystem::path& sheet, DriveOptions options = {});
void EjectImage(ULONG unit);

}  // namespace drive
