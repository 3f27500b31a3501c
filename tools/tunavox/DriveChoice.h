// Which drive a command works on: a disc image (--image FILE) through the
// stand-in's image drive, or a host drive (--drive /dev/srN) through SG_IO.
// Without either, the first host drive that exists.
#pragma once

#include "system/exec/Io.h"
#include "system/exec/Ports.h"
#include "tools/common/LibraryDoor.h"
#include "tools/tunavox/CommandRegistry.h"

#include <functional>
#include <optional>
#include <string>

namespace tunavox::tool {

// The drive a person chose on the command line.
struct DriveSelection {
    std::string image;  // --image FILE
    std::string drive;  // --drive /dev/srN
};

// Adds --image and --drive to a command's options.
void AddDriveOptions(CLI::App& parser, DriveSelection& selection);

// A drive request opened on the chosen drive; closed at the end.
class OpenedDrive {
public:
    OpenedDrive() = default;
    ~OpenedDrive();
    OpenedDrive(const OpenedDrive&) = delete;
    OpenedDrive& operator=(const OpenedDrive&) = delete;

    // Opens the drive the selection names. On failure returns a message that
    // says what went wrong and what to do.
    std::optional<std::string> Open(const DriveSelection& selection);
    // Opens a request of this task's own on the unit `other` has open, so
    // that two tasks can each send their commands to the same drive.
    std::optional<std::string> OpenSameUnit(const OpenedDrive& other);

    IOStdReq* Request() const { return request_; }
    const std::string& Description() const { return description_; }  // "image FILE" or "/dev/srN"
    bool IsImage() const { return isImage_; }

private:
    std::optional<std::string> OpenImage(const std::string& path);
    std::optional<std::string> OpenHostDrive(const std::string& path);
    std::optional<std::string> OpenDeviceUnit(CONST_STRPTR deviceName, ULONG unit);

    MsgPort* port_ = nullptr;
    IOStdReq* request_ = nullptr;
    bool opened_ = false;
    CONST_STRPTR deviceName_ = nullptr;
    ULONG unit_ = 0;
    bool isImage_ = false;
    std::string description_;
};

// What a drive error means for a person, with what to do about it.
std::string DescribeDriveError(LONG error, const OpenedDrive& drive);

// The frame of every drive command: sets up tunavox.library, opens the drive
// the selection names and runs the library call of `work` on them. Says on
// stderr what failed, "tunavox: <doing>: <why>", and returns the exit status.
using DriveWork = std::function<LONG(const LibraryDoor& library, const OpenedDrive& drive)>;
int RunOnDrive(const DriveSelection& selection, const char* doing, const DriveWork& work);

// The same frame for commands that judge their outcome themselves: `work`
// returns the exit status.
using DriveTask = std::function<int(const LibraryDoor& library, const OpenedDrive& drive)>;
int WithDrive(const DriveSelection& selection, const DriveTask& work);

}  // namespace tunavox::tool
