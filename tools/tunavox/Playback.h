// What `play` and `render` share: the source and range options, reading the
// disc's layout into a plan, and what a failed start means for a person.
#pragma once

#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/DriveSpeed.h"
#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/PlayerControl.h"
#include "tools/tunavox/ToolSettings.h"

#include <string>
#include <variant>

namespace tunavox::tool {

struct PlaybackOptions {
    DriveSelection selection;
    std::string tracks;  // TRACKS as typed
    std::string from;    // --from MSF
    std::string to;      // --to MSF
    std::string output;
    bool json = false;
    std::optional<std::uint8_t> language;  // the CD-Text block to show
    OnlineOptions online;                  // titles from MusicBrainz
    ReadSpeed speed;                       // --speed; each command sets its default
};

// Adds TRACKS, --image, --drive, --from and --to.
void AddSourceAndRangeOptions(CLI::App& parser, PlaybackOptions& options);

// Reads the table of contents through the library and completes it with
// what the tool asks the drive itself; the library's result.
LONG ReadLayout(PlayerControl& control, const OpenedDrive& drive, DiscLayout& disc);

struct PreparedPlan {
    DiscLayout disc;
    PlayPlan plan;
};

// Reads the table of contents through the library and the session layout
// from the drive, and plans the chosen range. On failure says why on stderr
// and returns the exit status.
std::variant<PreparedPlan, int> PreparePlan(PlayerControl& control, const OpenedDrive& drive,
                                            const PlaybackOptions& options, const char* command);

// Says on stderr why playing did not start and returns the exit status.
int ReportStartFailure(LONG result, const OpenedDrive& drive, const char* command);

// Stops the drive's player when playing ends, whichever way it ends.
class StopAtEnd {
public:
    explicit StopAtEnd(PlayerControl& control) : control_(control) {}
    ~StopAtEnd() { control_.CDStop(); }
    StopAtEnd(const StopAtEnd&) = delete;
    StopAtEnd& operator=(const StopAtEnd&) = delete;

private:
    PlayerControl& control_;
};

}  // namespace tunavox::tool
