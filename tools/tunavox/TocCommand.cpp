// tunavox toc: the disc's table of contents as the library reads it, with
// the disc's own track numbers and each audio track's length to where its
// audio ends, the album, artist and titles the disc's CD-Text gives, its
// catalogue number and ISRCs, and its identities in the online databases.
#include "tools/tunavox/DiscCodes.h"
#include "tools/tunavox/DiscIdentityReport.h"
#include "tools/tunavox/DiscText.h"
#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/OnlineTitles.h"
#include "tools/tunavox/Playback.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace tunavox::tool {
namespace {

// Start addresses are shifted by the MSF offset, since MSF time starts counting before LBA 0.
// Lengths are differences of two addresses and go to FormatMsf directly, or the offset would be
// counted into them.
std::string Msf(std::uint32_t lba) { return FormatMsf(lba + kMsfLbaOffset); }

// track is the position in the TOC from 1, not the disc's own number, while StartLBA is indexed
// from 0: position 3 starts at StartLBA[2]. The end comes from TrackEnd rather than from the next
// start, so the lengths need not add up to the disc's total.
std::uint32_t Length(const DiscLayout& disc, unsigned track) {
    return TrackEnd(disc, track) - disc.toc.StartLBA[track - 1];
}

// The two spaces belong to the title, so a row without one ends right after its frame count.
// number is the disc's own track number.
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
    // Notes are printed even without any text, since a lookup that found nothing explains itself
    // here.
    for (const std::string& note : text.notes) std::printf("note:    %s\n", note.c_str());
    if (!text.Empty() || !text.notes.empty()) std::printf("\n");
}

void PrintCodes(const DiscLayout& disc, const DiscCodes& codes) {
    if (!codes.catalog && codes.isrcs.empty()) return;
    std::printf("\n");
    if (codes.catalog) std::printf("catalog number (MCN): %s\n", codes.catalog->c_str());
    if (codes.isrcs.empty()) return;
    std::printf("ISRCs:\n");
    // Walking the TOC instead of the map gives disc order; an ISRC under a number the TOC lacks is
    // passed over.
    for (unsigned track = 1; track <= disc.toc.TrackCount; ++track) {
        const auto isrc = codes.isrcs.find(disc.Number(track));
        if (isrc != codes.isrcs.end()) std::printf("%5u  %s\n", disc.Number(track), isrc->second.c_str());
    }
}

void PrintTable(const DiscLayout& disc, const DiscText& text, const DiscCodes& codes) {
    const TocRecord& toc = disc.toc;
    PrintText(text);
    // The heading has a title column as soon as one track has text, even if other rows stay
    // without a title.
    std::printf("track  type   start     start LBA   length    frames%s\n", text.tracks.empty() ? "" : "  title");
    for (unsigned track = 1; track <= toc.TrackCount; ++track) {
        const std::uint32_t start = toc.StartLBA[track - 1];
        const std::uint32_t length = Length(disc, track);
        std::printf("%5u  %-5s  %s  %9u   %s  %7u%s\n", disc.Number(track), toc.DataTrack[track - 1] ? "data" : "audio",
                    Msf(start).c_str(), start, FormatMsf(length).c_str(), length,
                    TitleColumn(text, disc.Number(track)).c_str());
    }
    // The entry after the last track's is the lead-out: with 12 tracks, StartLBA[0] to [11] are
    // the starts and [12] is the lead-out.
    const std::uint32_t leadOut = toc.StartLBA[toc.TrackCount];
    // The total runs from the first track's start, not from LBA 0: a first start of 32 and a
    // lead-out of 1032 give 1000 frames.
    std::printf("lead-out      %s  %9u   total %s\n", Msf(leadOut).c_str(), leadOut,
                FormatMsf(leadOut - toc.StartLBA[0]).c_str());
    PrintCodes(disc, codes);
    std::printf("\n");
    PrintDiscIdentities(disc);
}

void PrintJson(const DiscLayout& disc, const DiscText& text, const DiscCodes& codes, const nlohmann::json& releases) {
    const TocRecord& toc = disc.toc;
    nlohmann::json tracks = nlohmann::json::array();
    for (unsigned track = 1; track <= toc.TrackCount; ++track) {
        nlohmann::json entry{{"number", disc.Number(track)},
                             {"type", toc.DataTrack[track - 1] ? "data" : "audio"},
                             {"start", std::uint32_t{toc.StartLBA[track - 1]}},  // a copy: the record is packed
                             {"length", Length(disc, track)}};
        // Tracks without text or an ISRC lack these keys altogether, so a reader of the JSON must
        // test for them. A track that has text gets both title and performer, even when one of
        // them is empty.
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
    // Unlike the ISRCs, the catalog key is there in any case, with null for a disc that gives no
    // number.
    object["catalog"] = codes.catalog ? nlohmann::json(*codes.catalog) : nlohmann::json(nullptr);
    // Null means that --releases was not given, and the key is left out; an empty array means it
    // was given and there is nothing to list, and is printed.
    if (!releases.is_null()) object["releases"] = releases;
    std::printf("%s\n", object.dump(2).c_str());
}

struct TocOptions {
    DriveSelection selection;
    bool json = false;
    bool releases = false;
    std::optional<std::uint8_t> language;
    OnlineOptions online;
};

// The switch has no default, so that a compiler which checks enum switches can point out a new
// kind; the empty string answers for a value outside the enumerators.
const char* KindName(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::Disc: return "disc ID";
    case ReplyKind::Guess: return "track lengths";
    case ReplyKind::Stub: return "CD stub";
    }
    return "";
}

// Every release MusicBrainz offered for the disc, the chosen one marked.
void PrintReleases(const std::optional<MusicBrainzAnswer>& answer) {
    std::printf("\nMusicBrainz releases:\n");
    if (!answer) {
        std::printf("  none\n");
        return;
    }
    for (std::size_t i = 0; i < answer->releases.size(); ++i) {
        const ReleaseCandidate& release = answer->releases[i];
        // chosen counts from 0 and the printed number from 1, so chosen == 1 puts the star on row
        // 2. The misfit is divided as a double to keep its fraction: 1500 ms prints as 1.5 s. The
        // kind belongs to the whole answer, so the rows all name the same one.
        std::printf("%c %2zu  %s  (%u tracks, lengths off by %.1f s, by %s)%s%s\n", i == answer->chosen ? '*' : ' ',
                    i + 1, DescribeRelease(release).c_str(), release.tracks, double(release.misfitMs) / 1000,
                    KindName(answer->kind), release.id.empty() ? "" : "  ", release.id.c_str());
    }
}

nlohmann::json ReleasesJson(const std::optional<MusicBrainzAnswer>& answer) {
    // Starting from an array rather than null lets PrintJson tell "asked for, none found" from
    // "not asked for".
    nlohmann::json releases = nlohmann::json::array();
    if (!answer) return releases;
    for (std::size_t i = 0; i < answer->releases.size(); ++i) {
        const ReleaseCandidate& release = answer->releases[i];
        releases.push_back({{"id", release.id},
                            {"title", release.title},
                            {"artist", release.artist},
                            {"country", release.country},
                            {"date", release.date},
                            {"medium", release.medium},
                            {"media", release.media},
                            {"tracks", release.tracks},
                            {"carriesDiscId", release.carriesDiscId},
                            {"misfitMs", release.misfitMs},
                            {"foundBy", KindName(answer->kind)},
                            {"chosen", i == answer->chosen}});
    }
    return releases;
}

// The disc's text, or MusicBrainz's when asked for and found; the lookup's
// answer for --releases.
DiscText ShownText(const DiscLayout& disc, DiscText text, const TocOptions& options,
                   std::optional<MusicBrainzAnswer>& answer) {
    const OnlineSettings online = ResolveOnlineSettings(options.online);
    const auto request = LookupWanted(disc, text, online, "toc");
    // Without a lookup the disc's own text is returned and answer stays unset, so --releases then
    // lists none.
    if (!request) return text;
    StartHttp();
    // The lookup runs on this thread and the command waits for it; the signal is there because
    // LookUpTitles takes one, and it is not raised here.
    StopSignal stop;
    LookupOutcome outcome = LookUpTitles(*request, stop);
    const DiscText found = TextOfOutcome(outcome);
    // The answer is moved out only after TextOfOutcome has read it; the other way round, the text
    // would be made from a moved-from answer.
    answer = std::move(outcome.answer);
    return ChooseText(text, found, online);
}

int RunToc(const TocOptions& options) {
    return RunOnDrive(options.selection, "reading the table of contents failed",
                      [&options](const LibraryDoor& library, const OpenedDrive& drive) {
                          LibraryPlayerControl control(library, drive.Request());
                          DiscLayout disc;
                          const LONG result = ReadLayout(control, drive, disc);
                          // A non-zero result goes back to RunOnDrive before anything is printed,
                          // so a failed read leaves no partial table or JSON.
                          if (result != 0) return result;
                          std::optional<MusicBrainzAnswer> answer;
                          // ShownText also fills answer through its reference, so it has to run
                          // before either form of the releases is made below.
                          const DiscText text =
                              ShownText(disc, ReadDiscText(drive.Request(), options.language), options, answer);
                          const DiscCodes codes = ReadDiscCodes(drive.Request(), disc);
                          if (options.json) {
                              PrintJson(disc, text, codes, options.releases ? ReleasesJson(answer) : nullptr);
                          } else {
                              PrintTable(disc, text, codes);
                              if (options.releases) PrintReleases(answer);
                          }
                          return result;
                      });
}

// The parser keeps references to the fields of options and writes them when it parses, after this
// function has returned. Shared ownership, passed on to the returned command, keeps them alive
// until then and through the run; a local TocOptions would leave the references dangling.
CommandRun DefineToc(CLI::App& parser) {
    auto options = std::make_shared<TocOptions>();
    AddDriveOptions(parser, options->selection);
    parser.add_flag("--json", options->json, "print the table as one JSON object");
    AddTextLanguageOption(parser, options->language);
    AddOnlineOptions(parser, options->online);
    parser.add_flag("--releases", options->releases,
                    "list every release MusicBrainz offers for the disc (with --online)");
    return [options] { return RunToc(*options); };
}

// A namespace-scope object, so constructing it is what registers the command; no other code here
// calls DefineToc.
const CommandRegistration tocCommand({
    .name = "toc",
    .summary = "print the disc's tracks, their types, starts and lengths",
    .example = "tunavox toc --image disc.cue        list the tracks with their MSF and LBA starts",
    .define = DefineToc,
});

}  // namespace
}  // namespace tunavox::tool
