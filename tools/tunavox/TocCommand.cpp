// tunavox toc: the disc's table of contents as the library reads it, with
// the disc's own track numbers and each audio track's length to where its
// audio ends, and the disc's identities in the online databases.
#include "tools/tunavox/DiscIdentityReport.h"
#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/Playback.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace tunavox::tool {
namespace {

std::string Msf(std::uint32_t lba) { return FormatMsf(lba + kMsfLbaOffset); }

std::uint32_t Length(const DiscLayout& disc, unsigned track) {
    return TrackEnd(disc, track) - disc.toc.StartLBA[track - 1];
}

void PrintTable(const DiscLayout& disc) {
    const TocRecord& toc = disc.toc;
    std::printf("track  type   start     start LBA   length    frames\n");
    for (unsigned track = 1; track <= toc.TrackCount; ++track) {
        const std::uint32_t start = toc.StartLBA[track - 1];
        const std::uint32_t length = Length(disc, track);
        std::printf("%5u  %-5s  %s  %9u   %s  %7u\n", disc.Number(track), toc.DataTrack[track - 1] ? "data" : "audio",
                    Msf(start).c_str(), start, FormatMsf(length).c_str(), length);
    }
    const std::uint32_t leadOut = toc.StartLBA[toc.TrackCount];
    std::printf("lead-out      %s  %9u   total %s\n", Msf(leadOut).c_str(), leadOut,
                FormatMsf(leadOut - toc.StartLBA[0]).c_str());
    std::printf("\n");
    PrintDiscIdentities(disc);
}

void PrintJson(const DiscLayout& disc) {
    const TocRecord& toc = disc.toc;
    nlohmann::json tracks = nlohmann::json::array();
    for (unsigned track = 1; track <= toc.TrackCount; ++track) {
        tracks.push_back({{"number", disc.Number(track)},
                          {"type", toc.DataTrack[track - 1] ? "data" : "audio"},
                          {"start", std::uint32_t{toc.StartLBA[track - 1]}},  // a copy: the record is packed
                          {"length", Length(disc, track)}});
    }
    const std::uint32_t leadOut = toc.StartLBA[toc.TrackCount];
    const nlohmann::json object{{"tracks", tracks}, {"leadOut", leadOut}, {"discIds", DiscIdentitiesJson(disc)}};
    std::printf("%s\n", object.dump(2).c_str());
}

int RunToc(const DriveSelection& selection, bool json) {
    return RunOnDrive(selection, "reading the table of contents failed",
                      [json](const LibraryDoor& library, const OpenedDrive& drive) {
                          LibraryPlayerControl control(library, drive.Request());
                          DiscLayout disc;
                          const LONG result = ReadLayout(control, drive, disc);
                          if (result == 0) json ? PrintJson(disc) : PrintTable(disc);
                          return result;
                      });
}

CommandRun DefineToc(CLI::App& parser) {
    struct Options {
        DriveSelection selection;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    AddDriveOptions(parser, options->selection);
    parser.add_flag("--json", options->json, "print the table as one JSON object");
    return [options] { return RunToc(options->selection, options->json); };
}

const CommandRegistration registration({
    .name = "toc",
    .summary = "print the disc's tracks, their types, starts and lengths",
    .example = "tunavox toc --image disc.cue        list the tracks with their MSF and LBA starts",
    .define = DefineToc,
});

}  // namespace
}  // namespace tunavox::tool
