// tunavox eject: ejects the drive's disc.
#include "tools/tunavox/DriveChoice.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

int RunEject(const Arguments& arguments) {
    return RunOnDrive(arguments, "eject failed", [](const LibraryDoor& library, const OpenedDrive& drive) {
        const LONG result = library.CDEject(drive.Request());
        if (result == 0) std::printf("ejected the disc of %s\n", drive.Description().c_str());
        return result;
    });
}

const CommandRegistration registration({
    .name = "eject",
    .usage = "eject [--image FILE | --drive /dev/srN]",
    .summary = "eject the disc",
    .run = RunEject,
});

}  // namespace
}  // namespace tunavox::tool
