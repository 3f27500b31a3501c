/*
 * Turns the drive choice of a command line into an opened device request and runs a command's work
 * on it. An image comes first, then a named drive, then the first host drive found; all three end
 * in OpenDeviceUnit, which records the device and unit so that OpenSameUnit can open a second
 * request on them. Open failures travel up as optional strings, where an empty optional means
 * success. WithDrive sets up the library before the drive and lets go of the drive before it
 * closes the library.
 */
#include "tools/tunavox/DriveChoice.h"

#include "system/devices/Trackdisk.h"
#include "system/devices/drive/DriveImage.h"
#include "system/devices/drive/DriveSgIo.h"
#include "system/dos/Dos.h"
#include "system/exec/Io.h"
#include "tools/common/LibrarySession.h"
#include "tools/tunavox/ExitStatus.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace tunavox::tool {
namespace {

inline constexpr ULONG kImageUnit = 0;
// Units 0 to 7 are probed; the help of --drive and the message in Open spell out the same range,
// so the three change together.
inline constexpr int kHostDrivesToProbe = 8;

std::optional<ULONG> HostDriveUnit(const std::string& path) {
    const std::string prefix = "/dev/sr";
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size()) return std::nullopt;
    const std::string number = path.substr(prefix.size());
    // std::stoul stops at the first character that is no digit, so without this check "/dev/sr1a"
    // would open unit 1.
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return ULONG(std::stoul(number));
}

std::optional<std::string> FirstHostDrive() {
    for (int unit = 0; unit < kHostDrivesToProbe; ++unit) {
        const std::string path = "/dev/sr" + std::to_string(unit);
        // Tests only that the device file exists. If that drive then fails to open, Open reports
        // the failure and does not go on to the next unit.
        if (std::filesystem::exists(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

void AddDriveOptions(CLI::App& parser, DriveSelection& selection) {
    // Kept so that --drive can exclude it: giving both options is a usage error.
    CLI::Option* image =
        parser.add_option("--image", selection.image, "a disc image: a CUE sheet or a cdrdao .toc file")
            ->type_name("FILE");
    parser.add_option("--drive", selection.drive, "a CD drive (default: the first of /dev/sr0 to /dev/sr7)")
        ->type_name("/dev/srN")
        ->excludes(image);
}

OpenedDrive::~OpenedDrive() {
    // Only a request whose OpenDevice succeeded may be closed, hence the flag. The request is then
    // deleted before the port it replies to.
    if (opened_) exec::CloseDevice(reinterpret_cast<IORequest*>(request_));
    exec::DeleteIORequest(reinterpret_cast<IORequest*>(request_));
    exec::DeleteMsgPort(port_);
}

std::optional<std::string> OpenedDrive::Open(const DriveSelection& selection) {
    // The port comes first because the request is created on it. After a failure, whatever was
    // made stays in the members for the destructor to free.
    port_ = exec::CreateMsgPort();
    request_ = port_ ? reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port_, sizeof(IOStdReq))) : nullptr;
    if (!request_) return "out of memory while preparing the drive request";

    if (!selection.image.empty()) return OpenImage(selection.image);
    if (!selection.drive.empty()) return OpenHostDrive(selection.drive);
    if (auto drive = FirstHostDrive()) return OpenHostDrive(*drive);
    return "no CD drive found (no /dev/sr0 to /dev/sr7); name a disc image with --image FILE.cue "
           "or a drive with --drive /dev/srN";
}

std::optional<std::string> OpenedDrive::OpenSameUnit(const OpenedDrive& other) {
    port_ = exec::CreateMsgPort();
    request_ = port_ ? reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port_, sizeof(IOStdReq))) : nullptr;
    if (!request_) return "out of memory while preparing a second drive request";
    isImage_ = other.isImage_;
    description_ = other.description_;
    // The name and unit of `other` mean something only after its OpenDeviceUnit succeeded.
    if (!other.opened_) return "the drive is not open";
    return OpenDeviceUnit(other.deviceName_, other.unit_);
}

std::optional<std::string> OpenedDrive::OpenImage(const std::string& path) {
    isImage_ = true;
    description_ = "image " + path;
    // The image goes into the unit first; when that fails the device is not opened and opened_
    // stays false.
    if (auto error = drive::InsertImage(kImageUnit, path)) {
        return "cannot open the disc image: " + std::string(error->what());
    }
    return OpenDeviceUnit(drive::DriveImage::kName, kImageUnit);
}

std::optional<std::string> OpenedDrive::OpenHostDrive(const std::string& path) {
    description_ = path;
    const auto unit = HostDriveUnit(path);
    if (!unit) return "'" + path + "' is not a CD drive's device file; drives are /dev/sr0, /dev/sr1, ...";
    drive::SystemSgIoDrive();  // makes sgio.device known to the system
    if (auto failure = OpenDeviceUnit(drive::DriveSgIo::kName, *unit)) {
        // The device's own reason already names the file.
        const std::string reason = drive::SystemSgIoDrive().LastOpenFailure();
        // Without a reason from the device, the general message of OpenDeviceUnit is used with the
        // path put in front, as it names only the device and unit.
        return reason.empty() ? "cannot open " + path + ": " + *failure : reason;
    }
    return std::nullopt;
}

std::optional<std::string> OpenedDrive::OpenDeviceUnit(CONST_STRPTR deviceName, ULONG unit) {
    const BYTE error = exec::OpenDevice(deviceName, unit, reinterpret_cast<IORequest*>(request_), 0);
    if (error != 0)
        return std::string(deviceName) + " unit " + std::to_string(unit) + " did not open (error " +
               std::to_string(int{error}) + ")";
    // Set only on success, since the destructor and OpenSameUnit rely on it. deviceName_ keeps
    // just the pointer, so the name must outlive this object.
    opened_ = true;
    deviceName_ = deviceName;
    unit_ = unit;
    return std::nullopt;
}

std::string DescribeDriveError(LONG error, const OpenedDrive& drive) {
    switch (error) {
    case -1: return "the drive request has no device";
    case TDERR_DiskChanged:
        return "the drive reports no readable table of contents: is an audio CD in " + drive.Description() + "?";
    // One status, two wordings: the advice to insert a CD fits only a host drive.
    case HFERR_BadStatus:
        return drive.IsImage() ? "the image drive refused the command (its disc was ejected?)"
                               : "the drive refused the command: no disc in " + drive.Description() +
                                     ", or it is not ready yet; insert an audio CD and try again";
    case HFERR_SelTimeout: return "the drive did not answer in time; check that it is connected and powered";
    default: return "the drive reported error " + std::to_string(error);
    }
}

namespace {

// The drive lives in this function's scope, so its request is closed and freed before WithDrive
// goes on to close the library. Moving the object into WithDrive would turn that order round.
int WorkOnDrive(const LibraryDoor& library, const DriveSelection& selection, const DriveTask& work) {
    OpenedDrive drive;
    if (auto failure = drive.Open(selection)) {
        std::fprintf(stderr, "tunavox: %s\n", failure->c_str());
        return kExitFailure;
    }
    return work(library, drive);
}

}  // namespace

int WithDrive(const DriveSelection& selection, const DriveTask& work) {
    LibrarySession library;
    if (!library.Loaded()) {
        std::fprintf(stderr, "tunavox: tunavox.library could not be set up\n");
        return kExitFailure;
    }
    const int status = WorkOnDrive(library.Door(), selection, work);
    // The expunge ends the library's players; their threads finish after
    // their last reply, and none is to be left when the program ends.
    if (library.Close()) dos::WaitForAllProcesses();
    return status;
}

int RunOnDrive(const DriveSelection& selection, const char* doing, const DriveWork& work) {
    // Capturing by reference is enough, as WithDrive runs the task before it returns. The error is
    // put into words here while the drive is still open, and any nonzero result becomes
    // kExitFailure.
    return WithDrive(selection, [&](const LibraryDoor& library, const OpenedDrive& drive) {
        if (const LONG result = work(library, drive); result != 0) {
            std::fprintf(stderr, "tunavox: %s: %s\n", doing, DescribeDriveError(result, drive).c_str());
            return kExitFailure;
        }
        return kExitOk;
    });
}

}  // namespace tunavox::tool
