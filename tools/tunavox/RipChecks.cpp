/*
 * Settles a rip's read offset before the player starts and judges the rip once it has ended. The
 * constructor collects the drive's facts, PlanToRead widens the plan for the offset, and the
 * checksum consumer gathers each track's sums. Finish turns facts, sums and an optional
 * AccurateRip answer into the printed report, the log and the exit status, so it must wait until
 * the player has stopped feeding the consumer.
 */
#include "tools/tunavox/RipChecks.h"

#include "tools/tunavox/AccurateRipLookup.h"
#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/ToolSettings.h"

namespace tunavox::tool {
namespace {

// The largest offset of AccurateRip's drive list is +1776, the smallest −1164;
// ten sectors either way leaves room for a pressing's offset on top.
constexpr int kLargestOffset = 5880;

// INQUIRY pads its text fields with spaces.
std::string Trimmed(const char* field) {
    std::string text(field);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// "VENDOR PRODUCT" as INQUIRY names the drive; empty when it does not answer.
std::string DriveModel(const LibraryDoor& library, const OpenedDrive& drive) {
    DriveInfoRecord info{};
    // A result other than 0 means no answer; the empty model then keeps --save-offset from storing
    // anything.
    if (library.Call<Slot::CDInfo>(&info, drive.Request()) != 0) return {};
    return Trimmed(info.Vendor) + " " + Trimmed(info.Product);
}

// The command line wins over the offset kept for the model, and with neither the default
// ReadOffset stays: 0 samples, source Unknown. Since the option is an optional, an explicit
// --offset 0 counts as given and overrides a kept offset.
ReadOffset ChooseOffset(const RipOptions& options, const OnlineSettings& settings, const std::string& model) {
    if (options.offset) return {*options.offset, ReadOffset::Source::CommandLine};
    const auto kept = settings.driveOffsets.find(model);
    if (kept != settings.driveOffsets.end()) return {kept->second, ReadOffset::Source::Settings};
    return {};
}

}  // namespace

// The parser keeps references to the fields of `options` and fills them when it parses, so
// `options` must outlive the parse.
void AddRipOptions(CLI::App& parser, RipOptions& options) {
    parser.add_flag("--verify", options.verify,
                    "ask AccurateRip whether each track was read as others read it (also with 'online = yes' in " +
                        SettingsPath().string() + ")");
    parser
        .add_option("--offset", options.offset,
                    "the drive's read offset in samples, as AccurateRip's drive list gives it (default: the one "
                    "kept for the drive's model, else none)")
        ->type_name("N")
        ->check(CLI::Range(-kLargestOffset, kLargestOffset));
    parser.add_flag("--save-offset", options.saveOffset,
                    "with --offset: keep it for drives of this model in the settings file");
    parser
        .add_option("--accuraterip", options.accurateRip,
                    "AccurateRip's server (default: " + std::string(kDefaultAccurateRip) + ", or TUNAVOX_ACCURATERIP)")
        ->type_name("URL");
}

RipChecks::RipChecks(const RipOptions& options, const OnlineSettings& settings, const LibraryDoor& library,
                     const OpenedDrive& drive)
    : options_(options) {
    online_ = settings.online;
    server_ = settings.accurateRipServer;
    facts_.drive = drive.Description();
    facts_.model = DriveModel(library, drive);
    // Needs the model read just above, which is the key to the kept offsets.
    facts_.offset = ChooseOffset(options, settings, facts_.model);
    // From here on only the keeping of the offset is at stake: a failure is said on stderr, and
    // the render goes on with the offset already chosen.
    if (!options.saveOffset) return;
    if (!options.offset) {
        std::fprintf(stderr, "tunavox render: --save-offset keeps the offset --offset gives; none was given\n");
    } else if (facts_.model.empty()) {
        std::fprintf(stderr, "tunavox render: the drive did not say its model; the offset was not kept\n");
    } else if (const std::string why = SaveDriveOffset(facts_.model, *options.offset); !why.empty()) {
        std::fprintf(stderr, "tunavox render: the offset was not kept: %s\n", why.c_str());
    } else {
        std::fprintf(stderr, "tunavox render: kept the offset %+d for drives of the model %s in %s\n", *options.offset,
                     facts_.model.c_str(), SettingsPath().c_str());
    }
}

SectorRange AudioAround(const DiscLayout& disc, const PlayRun& run) {
    const TocRecord& toc = disc.toc;
    // Walks back while the track before is audio and ends exactly where this one starts. `first`
    // counts from 1, so that track's flag is at first - 2 and this one's start at first - 1. With
    // track 1 data and tracks 2 to 5 joined audio, a run of track 4 gives first = 2 and last = 5.
    // A gap between two audio tracks ends the block as a data track does.
    unsigned first = run.firstTrack;
    while (first > 1 && !toc.DataTrack[first - 2] && TrackEnd(disc, first - 1) == toc.StartLBA[first - 1]) --first;
    unsigned last = run.lastTrack;
    while (last < toc.TrackCount && !toc.DataTrack[last] && TrackEnd(disc, last) == toc.StartLBA[last]) ++last;
    return {toc.StartLBA[first - 1], TrackEnd(disc, last)};
}

// Works on a copy, so the render's own plan keeps the exact ranges its tracks are cut from. Only
// the sector ranges change; firstTrack and lastTrack stay, even where a range now reaches into a
// neighbouring track.
PlayPlan RipChecks::PlanToRead(const DiscLayout& disc, const PlayPlan& plan) const {
    PlayPlan read = plan;
    for (PlayRun& run : read.runs) {
        const SectorRange sectors = SectorsToRead({run.start, run.end}, Offset(), AudioAround(disc, run));
        run.start = sectors.start;
        run.end = sectors.end;
    }
    return read;
}

int RipChecks::Finish(const DiscLayout& disc, const std::optional<std::filesystem::path>& log, std::FILE* out) {
    // ReportRip and RipLog both read the disc through this pointer, so it is set before either is
    // called.
    facts_.disc = &disc;
    std::optional<AccurateRipAnswer> answer;
    if (options_.verify || online_) {
        // A disc that yields no AccurateRip ID is not looked up, and `answer` stays empty.
        if (const auto id = AccurateRipDiscId(IdentityTocOf(disc))) {
            StopSignal stop;
            answer = LookUpAccurateRip({*id, server_, AccurateRipCacheFolder()}, stop);
        }
    }
    const RipReport report = ReportRip(facts_, checksums_.Tracks(), answer);
    for (const std::string& line : report.lines) std::fprintf(out, "%s\n", line.c_str());
    // A log that cannot be written is reported but does not change the exit status, which speaks
    // for the tracks alone.
    if (log) {
        if (const std::string why = WriteRipLog(*log, RipLog(facts_, report)); !why.empty())
            std::fprintf(stderr, "tunavox render: %s\n", why.c_str());
    }
    return report.status;
}

}  // namespace tunavox::tool
