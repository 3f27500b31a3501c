// tunavox info: the drive's identity from INQUIRY, and the identities of the
// disc in it.
#include "tools/tunavox/DiscIdentityReport.h"
#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/Playback.h"

#include <cstdio>
#include <memory>
#include <string>

namespace tunavox::tool {
namespace {

// Codes outside the table share one name; RunInfo prints the number after it, so they can still be
// told apart.
const char* DeviceTypeName(int type) {
    switch (type) {
    case 0x05: return "CD/DVD drive";
    case 0x00: return "direct-access device";
    case 0x07: return "optical memory device";
    default: return "other device";
    }
}

// INQUIRY pads its text fields with spaces to their full width.
std::string Trimmed(const char* field) {
    // Reads up to the first zero byte, so the field has to end in one. A field of nothing but
    // spaces comes out empty.
    std::string text(field);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

int RunInfo(const DriveSelection& selection) {
    return RunOnDrive(selection, "inquiry failed", [](const LibraryDoor& library, const OpenedDrive& drive) {
        DriveInfoRecord info{};
        const LONG result = library.Call<Slot::CDInfo>(&info, drive.Request());
        // A failed inquiry leaves before anything is printed and hands its code to RunOnDrive,
        // which has the message for it.
        if (result != 0) return result;
        std::printf("drive:     %s\n", drive.Description().c_str());
        std::printf("vendor:    %s\n", Trimmed(info.Vendor).c_str());
        std::printf("product:   %s\n", Trimmed(info.Product).c_str());
        std::printf("revision:  %s\n", Trimmed(info.ProductRevision).c_str());
        std::printf("type:      %s (%d)%s\n", DeviceTypeName(info.DeviceType), info.DeviceType,
                    info.Removable ? ", removable medium" : "");
        std::printf("standard:  SCSI/ANSI version %d\n", info.AnsiVersion);
        LibraryPlayerControl control(library, drive.Request());
        DiscLayout disc;
        // A drive without a readable disc still counts as success: the inquiry's result, 0 by now,
        // is returned either way.
        if (ReadLayout(control, drive, disc) == 0) {
            std::printf("\n");
            PrintDiscIdentities(disc);
        } else {
            std::printf("disc:      none readable\n");
        }
        return result;
    });
}

CommandRun DefineInfo(CLI::App& parser) {
    // Shared with the returned closure, because the selection has to outlive this function: it is
    // read only when the command runs.
    auto selection = std::make_shared<DriveSelection>();
    AddDriveOptions(parser, *selection);
    return [selection] { return RunInfo(*selection); };
}

const CommandRegistration infoCommand({
    .name = "info",
    .summary = "identify the drive: vendor, product, revision",
    .example = "tunavox info --drive /dev/sr0       show who made the drive and its firmware revision",
    .define = DefineInfo,
});

}  // namespace
}  // namespace tunavox::tool
