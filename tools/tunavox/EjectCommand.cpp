// tunavox eject: ejects the drive's disc.
#include "tools/tunavox/DriveChoice.h"

#include <cstdio>
#include <memory>

namespace tunavox::tool {
namespace {

CommandRun DefineEject(CLI::App& parser) {
    // Parsing happens after this function has returned: the options write into the selection and
    // the returned callback reads it later. The callback's copy of the shared pointer keeps it
    // alive until then.
    auto selection = std::make_shared<DriveSelection>();
    AddDriveOptions(parser, *selection);
    return [selection] {
        return RunOnDrive(*selection, "eject failed", [](const LibraryDoor& library, const OpenedDrive& drive) {
            const LONG result = library.Call<Slot::CDEject>(drive.Request());
            // Only success is reported here; RunOnDrive turns a nonzero result into the message on
            // stderr and the exit status.
            if (result == 0) std::printf("ejected the disc of %s\n", drive.Description().c_str());
            return result;
        });
    };
}

const CommandRegistration ejectCommand({
    .name = "eject",
    .summary = "eject the disc",
    .example = "tunavox eject --drive /dev/sr0      open the tray of the first drive",
    .define = DefineEject,
});

}  // namespace
}  // namespace tunavox::tool
