/*
 * Turns the range typed on the command line into a plan for the player, and failures into messages
 * and exit statuses. The option checks run the same parsers as the planning code, so text the
 * checks accepted is simply parsed again in PreparePlan. The disc's layout is read before
 * planning, because the plan is made from the layout together with the parsed tracks and
 * addresses.
 */
#include "tools/tunavox/Playback.h"

#include "tools/tunavox/DiscQueries.h"
#include "tools/tunavox/ExitStatus.h"
#include "tools/tunavox/SoundOutput.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

// Adapts a parser that returns either a value or an error text to a CLI11 check, where an empty
// string means accepted. The parsed value is dropped here.
template <typename Parse> auto Checked(Parse parse) {
    return [parse](const std::string& text) {
        const auto parsed = parse(text);
        return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : std::string();
    };
}

// An option left out is an empty string and sets no bound. Other text must have passed the
// option's check first: std::get throws when ParseMsf returned its error text.
std::optional<std::uint32_t> Address(const std::string& msf) {
    if (msf.empty()) return std::nullopt;
    return std::get<std::uint32_t>(ParseMsf(msf));
}

}  // namespace

void AddSourceAndRangeOptions(CLI::App& parser, PlaybackOptions& options) {
    parser
        .add_option("TRACKS", options.tracks,
                    "3 (one track), 3-5, 3- (to the last), several joined by commas (1,3-5); default every audio track")
        ->check(Checked(ParseTrackChoice));
    AddDriveOptions(parser, options.selection);
    parser
        .add_option("--from", options.from,
                    "start at this address, as 'tunavox toc' shows it (the first track's start at the earliest)")
        ->type_name("MM:SS:FF")
        ->check(Checked(ParseMsf));
    parser.add_option("--to", options.to, "end before this address")->type_name("MM:SS:FF")->check(Checked(ParseMsf));
}

LONG ReadLayout(PlayerControl& control, const OpenedDrive& drive, DiscLayout& disc) {
    // A non-zero result returns before CompleteLayout, which would otherwise work on a table of
    // contents that was not read.
    if (const LONG result = control.CDReadTOC(disc.toc); result != 0) return result;
    CompleteLayout(drive.Request(), disc);
    return 0;
}

std::variant<PreparedPlan, int> PreparePlan(PlayerControl& control, const OpenedDrive& drive,
                                            const PlaybackOptions& options, const char* command) {
    PreparedPlan prepared;
    if (const LONG result = ReadLayout(control, drive, prepared.disc); result != 0) {
        std::fprintf(stderr, "tunavox %s: reading the table of contents failed: %s\n", command,
                     DescribeDriveError(result, drive).c_str());
        return kExitFailure;
    }
    const auto spans = std::get<std::vector<TrackSpan>>(ParseTrackChoice(options.tracks));
    auto plan = PlanTracks(prepared.disc, spans, Address(options.from), Address(options.to));
    // The error pointer refers into plan, so plan is moved from only after this branch. A range
    // without audio gets its own exit status; other planning errors count as wrong usage.
    if (const auto* error = std::get_if<PlanError>(&plan)) {
        std::fprintf(stderr, "tunavox %s: %s%s\n", command, error->message.c_str(),
                     error->noAudio ? "; 'tunavox toc' shows which tracks hold audio" : "");
        return error->noAudio ? kExitNoAudio : kExitUsage;
    }
    prepared.plan = std::get<PlayPlan>(std::move(plan));
    return prepared;
}

int ReportStartFailure(LONG result, const OpenedDrive& drive, const char* command) {
    // The player opens the sound output as it starts; no player, no sound.
    if (result == kResultOpenFail) {
        std::fprintf(stderr, "tunavox %s: %s\n", command, DescribeOutputFailure().c_str());
        return kExitSoundOutput;
    }
    std::fprintf(stderr, "tunavox %s: playing failed: %s\n", command, DescribeDriveError(result, drive).c_str());
    return kExitFailure;
}

}  // namespace tunavox::tool
