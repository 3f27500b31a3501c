// What render adds to the audio it writes to make it a checked rip: the
// drive's read offset applied to the stream, each track's checksums, and
// afterwards the report, the log beside the output and, on --verify (or
// with lookups turned on), AccurateRip's verdict.
//
// The main task makes and finishes it; the player's task feeds the checksum
// consumer and the offset stage between the two.
#pragma once

#include "tools/common/LibraryDoor.h"
#include "tools/tunavox/ChecksumConsumer.h"
#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/ReadOffsetShift.h"
#include "tools/tunavox/RipReport.h"
#include "tools/tunavox/ToolSettings.h"

#include <CLI/App.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace tunavox::tool {

struct RipOptions {
    bool verify = false;        // --verify
    std::optional<int> offset;  // --offset N
    bool saveOffset = false;    // --save-offset
    std::string accurateRip;    // --accuraterip URL
};

// Adds --verify, --offset, --save-offset and --accuraterip.
void AddRipOptions(CLI::App& parser, RipOptions& options);

class RipChecks {
public:
    // Reads the drive's model; keeps the offset for the model on
    // --save-offset. Says on stderr what it could not do. `settings` holds
    // --accuraterip's server.
    RipChecks(const RipOptions& options, const OnlineSettings& settings, const LibraryDoor& library,
              const OpenedDrive& drive);

    int Offset() const { return facts_.offset.samples; }
    // The plan the player reads: each run of the render's plan grown by the
    // sectors the offset reaches beyond it, holding the same tracks.
    PlayPlan PlanToRead(const DiscLayout& disc, const PlayPlan& plan) const;

    TrackConsumer& Consumer() { return checksums_; }

    // Prints the report on `out`, writes the log to `log` (none for a
    // stream) and asks AccurateRip when wanted; the exit status.
    int Finish(const DiscLayout& disc, const std::optional<std::filesystem::path>& log, std::FILE* out);

private:
    RipOptions options_;
    RipFacts facts_;
    bool online_ = false;
    std::string server_;
    ChecksumConsumer checksums_;
};

// The sectors of the disc's audio around the run: from the start of the
// audio track that begins its block of consecutive audio tracks to where
// the block's audio ends.
SectorRange AudioAround(const DiscLayout& disc, const PlayRun& run);

}  // namespace tunavox::tool
