// tunavox toc: the disc's table of contents as the library reads it, with
// the disc's own track numbers and each audio track's length to where its
// audio ends, the album, artist and titles the disc's CD-Text gives, its
// catalogue number and ISRCs, and its identities in the online databases.
#include "tools/tunavox/DiscCodes.h"
#include "tools/tunavox/DiscIdentityReport.h"
#include "tools/tunavox/DiscText.h"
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

std::string TitleColumn(const DiscText& text, unsigned number) {
    const std::string title = TrackTitle(text, number);
    return title.empty() ? title : "  " + title;
}

void PrintText(const DiscText& text) {
    if (!text.Empty()) {
        if (!text.album.empty()) std::printf("album:   %s\n", text.album.c_str());
        if (!text.artist.empty()) std::printf("artist:  %s\n", text.artist.c_str());
        std::printf("text:    %s\n", text.source.c_str());
    }
    for (const std::string& note : text.notes) std::printf("note:    %s\n", note.c_str());
    if (!text.Empty() || !text.notes.empty()) std::printf("\n");
}

void PrintCodes(const DiscLayout& disc, const DiscCodes& codes) {
    if (!codes.catalog && codes.isrcs.empty()) return;
    std::printf("\n");
    if (codes.catalog) std::printf("catalog number (MCN): %s\n", codes.catalog->c_str());
    if (codes.isrcs.empty()) return;
    std::printf("ISRCs:\n");
    for (unsigned track = 1; track <= disc.toc.TrackCount; ++track) {
        const auto isrc = codes.isrcs.find(disc.Number(track));
        if (isrc != codes.isrcs.end()) std::printf("%5u  %s\n", disc.Number(track), isrc->second.c_str());
    }
}

void PrintTable(const DiscLayout& disc, const DiscText& text, const DiscCodes& codes) {
    const TocRecord& toc = disc.toc;
    PrintText(text);
    std::printf("track  type   start     start LBA   length    frames%s\n", text.tracks.empty() ? "" : "  title");
    for (unsigned track = 1; track <= toc.TrackCount; ++track) {
        const std::uint32_t start = toc.StartLBA[track - 1];
        const std::uint32_t length = Length(disc, track);
        std::printf("%5u  %-5s  %s  %9u   %s  %7u%s\n", disc.Number(track), toc.DataTrack[track - 1] ? "data" : "audio",
                    Msf(start).c_str(), start, FormatMsf(length).c_str(), length,
                    TitleColumn(text, disc.Number(track)).c_str());
    }
    const std::uint32_t leadOut = toc.StartLBA[toc.TrackCount];
    std::printf("lead-out      %s  %9u   total %s\n", Msf(leadOut).c_str(), leadOut,
                FormatMsf(leadOut - toc.StartLBA[0]).c_str());
    PrintCodes(disc, codes);
    std::printf("\n");
    PrintDiscIdentities(disc);
}

void PrintJson(const DiscLayout& disc, const DiscText& text, const DiscCodes& codes) {
    const TocRecord& toc = disc.toc;
    nlohmann::json tracks = nlohmann::json::array();
    for (unsigned track = 1; track <= toc.TrackCount; ++track) {
        nlohmann::json entry{{"number", disc.Number(track)},
                             {"type", toc.DataTrack[track - 1] ? "data" : "audio"},
                             {"start", std::uint32_t{toc.StartLBA[track - 1]}},  // a copy: the record is packed
                             {"length", Length(disc, track)}};
        if (const auto found = text.tracks.find(disc.Number(track)); found != text.tracks.end()) {
            entry["title"] = found->second.title;
            entry["performer"] = found->second.performer;
        }
        if (const auto isrc = codes.isrcs.find(disc.Number(track)); isrc != codes.isrcs.end()) {
            entry["isrc"] = isrc->second;
        }
        tracks.push_back(std::move(entry));
    }
    const std::uint32_t leadOut = toc.StartLBA[toc.TrackCount];
    nlohmann::json object{{"tracks", tracks}, {"leadOut", leadOut}, {"discIds", DiscIdentitiesJson(disc)}};
    if (!text.Empty()) {
        object["album"] = text.album;
        object["artist"] = text.artist;
        object["textSource"] = text.source;
    }
    if (!text.notes.empty()) object["textNotes"] = text.notes;
    object["catalog"] = codes.catalog ? nlohmann::json(*codes.catalog) : nlohmann::json(nullptr);
    std::printf("%s\n", object.dump(2).c_str());
}

int RunToc(const DriveSelection& selection, bool json, std::optional<std::uint8_t> language) {
    return RunOnDrive(selection, "reading the table of contents failed",
                      [json, language](const LibraryDoor& library, const OpenedDrive& drive) {
                          LibraryPlayerControl control(library, drive.Request());
                          DiscLayout disc;
                          const LONG result = ReadLayout(control, drive, disc);
                          if (result != 0) return result;
                          const DiscText text = ReadDiscText(drive.Request(), language);
                          const DiscCodes codes = ReadDiscCodes(drive.Request(), disc);
                          json ? PrintJson(disc, text, codes) : PrintTable(disc, text, codes);
                          return result;
                      });
}

CommandRun DefineToc(CLI::App& parser) {
    struct Options {
        DriveSelection selection;
        bool json = false;
        std::optional<std::uint8_t> language;
    };
    auto options = std::make_shared<Options>();
    AddDriveOptions(parser, options->selection);
    parser.add_flag("--json", options->json, "print the table as one JSON object");
    AddTextLanguageOption(parser, options->language);
    return [options] { return RunToc(options->selection, options->json, options->language); };
}

const CommandRegistration registration({
    .name = "toc",
    .summary = "print the disc's tracks, their types, starts and lengths",
    .example = "tunavox toc --image disc.cue        list the tracks with their MSF and LBA starts",
    .define = DefineToc,
});

}  // namespace
}  // namespace tunavox::tool
