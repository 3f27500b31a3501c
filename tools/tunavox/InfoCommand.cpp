// tunavox info: the drive's identity from INQUIRY.
#include "drive/DriveInquiry.h"
#include "tools/common/LibrarySession.h"
#include "tools/tunavox/DriveChoice.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

const char* DeviceTypeName(int type) {
    switch (type) {
    case 0x05: return "CD/DVD drive";
    case 0x00: return "direct-access device";
    case 0x07: return "optical memory device";
    default: return "other device";
    }
}

int RunInfo(const Arguments& arguments) {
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
    DriveInfoRecord info;
    const LONG result = CDInfo(library.Base(), &info, drive.Request());
    if (result != 0) {
        std::fprintf(stderr, "tunavox: %s\n", DescribeDriveError(result, drive).c_str());
        return 1;
    }
    std::printf("drive:     %s\n", drive.Description().c_str());
    std::printf("vendor:    %s\n", info.Vendor);
    std::printf("product:   %s\n", info.Product);
    std::printf("revision:  %s\n", info.ProductRevision);
    std::printf("type:      %s (%d)%s\n", DeviceTypeName(info.DeviceType), info.DeviceType,
                info.Removable ? ", removable medium" : "");
    std::printf("standard:  SCSI/ANSI version %d\n", info.AnsiVersion);
    return 0;
}

const CommandRegistration registration({
    .name = "info",
    .usage = "info [--image FILE | --drive /dev/srN]",
    .summary = "identify the drive: vendor, product, revision",
    .run = RunInfo,
});

}  // namespace
}  // namespace tunavox::tool
