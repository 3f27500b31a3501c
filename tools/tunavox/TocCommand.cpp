// tunavox toc: the disc's table of contents as the library reads it.
#include "tools/tunavox/DriveChoice.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace tunavox::tool {
namespace {

inline constexpr ULONG kFramesPerSecond = 75;
inline constexpr ULONG kMsfOffset = 150;  // LBA 0 is MSF 00:02:00

std::string Msf(ULONG frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / (60 * kFramesPerSecond), frames / kFramesPerSecond % 60,
                  frames % kFramesPerSecond);
    return text;
}

void PrintTable(const TocRecord& toc) {
    std::printf("track  type   start     start LBA   length    frames\n");
    for (int i = 0; i < toc.TrackCount; ++i) {
        const ULONG start = toc.StartLBA[i];
        const ULONG length = toc.StartLBA[i + 1] - start;
        std::printf("%5d  %-5s  %s  %9u   %s  %7u\n", i + 1, toc.DataTrack[i] ? "data" : "audio",
                    Msf(start + kMsfOffset).c_str(), start, Msf(length).c_str(), length);
    }
    const ULONG leadOut = toc.StartLBA[toc.TrackCount];
    std::printf("lead-out      %s  %9u   total %s\n", Msf(leadOut + kMsfOffset).c_str(), leadOut,
                Msf(leadOut - toc.StartLBA[0]).c_str());
}

void PrintJson(const TocRecord& toc) {
    nlohmann::json tracks = nlohmann::json::array();
    for (int i = 0; i < toc.TrackCount; ++i) {
        const ULONG start = toc.StartLBA[i];
        tracks.push_back({{"number", i + 1},
                          {"type", toc.DataTrack[i] ? "data" : "audio"},
                          {"start", start},
                          {"length", toc.StartLBA[i + 1] - start}});
    }
    const ULONG leadOut = toc.StartLBA[toc.TrackCount];
    std::printf("%s\n", nlohmann::json{{"tracks", tracks}, {"leadOut", leadOut}}.dump(2).c_str());
}

int RunToc(const DriveSelection& selection, bool json) {
    return RunOnDrive(selection, "reading the table of contents failed",
                      [json](const LibraryDoor& library, const OpenedDrive& drive) {
                          TocRecord toc{};
                          const LONG result = library.CDReadTOC(&toc, drive.Request());
                          if (result == 0) json ? PrintJson(toc) : PrintTable(toc);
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
