// tunavox eject: ejects the drive's disc.
#include "drive/DriveInquiry.h"
#include "tools/common/LibrarySession.h"
#include "tools/tunavox/DriveChoice.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

int RunEject(const Arguments& arguments) {
    LibrarySession library;
    if (!library.Loaded()) {
        std::fprintf(stderr, "tunavox: tunavox.library could not be set up\n");
        return 1;
    }
    OpenedDrive drive;
    if (auto failure = drive.Open(arguments)) {
        std::fprintf(stderr, "tunavox: %s\n", failure->c_str());
        return 1;
    }
    const LONG result = CDEject(library.Base(), drive.Request());
    if (result != 0) {
        std::fprintf(stderr, "tunavox: eject failed: %s\n", DescribeDriveError(result, drive).c_str());
        return 1;
    }
    std::printf("ejected the disc of %s\n", drive.Description().c_str());
    return 0;
}

const CommandRegistration registration({
    .name = "eject",
    .usage = "eject [--image FILE | --drive /dev/srN]",
    .summary = "eject the disc",
    .run = RunEject,
});

}  // namespace
}  // namespace tunavox::tool
