// What a render tells about its tracks once they are written: each track's
// range and checksums and, when AccurateRip was asked, its verdict; printed
// for the person and kept in a log beside the output with the drive, its
// read offset and the disc's IDs, so the rip can be judged later.
#pragma once

#include "tools/tunavox/AccurateRipLookup.h"
#include "tools/tunavox/ChecksumConsumer.h"
#include "tools/tunavox/PlayPlan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tunavox::tool {

// The drive's read offset as the render applied it.
struct ReadOffset {
    int samples = 0;
    enum class Source { Unknown, CommandLine, Settings };
    Source source = Source::Unknown;
};

struct RipFacts {
    std::string drive;  // as OpenedDrive describes it
    std::string model;  // "VENDOR PRODUCT" from INQUIRY
    ReadOffset offset;
    const DiscLayout* disc = nullptr;
};

struct RipReport {
    std::vector<std::string> lines;  // one a track, then the outcome
    int status = 0;                  // the exit status the outcome calls for
};

// The report on the tracks; `answer` when AccurateRip was asked.
RipReport ReportRip(const RipFacts& facts, const std::vector<ChecksummedTrack>& tracks,
                    const std::optional<AccurateRipAnswer>& answer);

// The log's text: the facts, the disc's IDs and the report's lines.
std::string RipLog(const RipFacts& facts, const RipReport& report);

// Writes the log; why not, when it could not be written.
std::string WriteRipLog(const std::filesystem::path& path, const std::string& text);

}  // namespace tunavox::tool
