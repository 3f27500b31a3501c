// render with lookups turned on, as a person meets it: the track files are
// named and tagged with MusicBrainz's titles, the release's date and its
// IDs, against a server the suite starts on 127.0.0.1; a server that is
// down or silent leaves the CD-Text, and IDs that are not IDs are left out.
#include "DiscWithId.h"
#include "LoopbackHttpServer.h"
#include "ToolChecks.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <regex>

namespace tunavox::tool {
namespace {

using Json = nlohmann::json;

// A disc without titles proves that the names came from the server; one with CD-Text shows what is
// used when the server gives none.
enum class DiscTitles { None, CdText };

// A disc of three short tracks, with CD-Text titles or none.
DiscWithId MakeDisc(const std::filesystem::path& folder, DiscTitles titles) {
    std::vector<std::string> arguments;
    if (titles == DiscTitles::CdText) arguments = {"--title", "Disc Album", "--performer", "Disc Band"};
    // The character at index 5 of "tune=1,3s" is the track's digit, which makes the title "Disc
    // Song 1". A changed prefix would move it.
    for (const char* track : {"tune=1,3s", "tune=2,3s", "tune=3,3s"})
        arguments.push_back(titles == DiscTitles::CdText ? track + std::string(",title=Disc Song ") + track[5] : track);
    return MakeDiscWithId(folder, arguments);
}

// What a reply says of the release; values of any JSON type, so that a case
// can put a number where an ID belongs.
struct ReleaseFields {
    // Both vectors need an entry for each of kFoundTitles, since Reply indexes them without a
    // check.
    Json release;
    Json artist;
    Json date;
    std::vector<Json> tracks;
    std::vector<Json> recordings;
};

// Track and recording IDs differ from each other and from track to track, so a tag filled from the
// wrong field or the wrong track shows up.
const ReleaseFields kGoodFields{"5b11f4ce-a62d-471e-81fc-a69a8278c7da",
                                "83d91898-7763-47d7-b03b-b92132375c47",
                                "2005-03-14",
                                {"0e1ba7a5-0c4b-4d2e-9d2c-7d3c6b0a1c01", "0e1ba7a5-0c4b-4d2e-9d2c-7d3c6b0a1c02",
                                 "0e1ba7a5-0c4b-4d2e-9d2c-7d3c6b0a1c03"},
                                {"f3b3c9a2-56a1-4c8e-b1f0-000000000001", "f3b3c9a2-56a1-4c8e-b1f0-000000000002",
                                 "f3b3c9a2-56a1-4c8e-b1f0-000000000003"}};

const std::vector<std::string> kFoundTitles{"Found One", "Found Two", "Found Three"};

// A ws/2 disc reply naming one release with this disc.
std::string Reply(const std::string& discId, const ReleaseFields& fields) {
    // The outermost braces make an array of one credit, as the reply's format wants; the pairs
    // inside become an object.
    const Json credit = {{{"name", "Found Artist"}, {"joinphrase", ""}, {"artist", {{"id", fields.artist}}}}};
    Json tracks = Json::array();
    for (std::size_t i = 0; i < kFoundTitles.size(); ++i) {
        tracks.push_back({{"id", fields.tracks[i]},
                          {"position", i + 1},
                          {"title", kFoundTitles[i]},
                          {"length", 3000},
                          {"artist-credit", credit},
                          {"recording", {{"id", fields.recordings[i]}, {"title", kFoundTitles[i]}}}});
    }
    // The medium lists this disc's ID, which ties its tracks to the disc that was asked about.
    const Json medium = {{"position", 1}, {"discs", {{{"id", discId}}}}, {"tracks", tracks}};
    const Json release = {{"id", fields.release},
                          {"title", "Found Album"},
                          {"date", fields.date},
                          {"artist-credit", credit},
                          {"media", {medium}}};
    // dump writes control characters as escapes, so the reply stays valid JSON and the odd values
    // reach the tool as the case wrote them.
    return Json{{"id", discId}, {"releases", {release}}}.dump();
}

// A case's folder for settings, cache and files, MusicBrainz's server
// answering with `reply`, and AccurateRip's (which lookups turn on too)
// not knowing the disc.
struct OnlineRender {
    // The handler holds `this` and reads the disc when a request arrives, so the object must stay
    // where it was built. Members are set up in the order of their declaration, not of this list.
    explicit OnlineRender(DiscTitles titles, std::function<HttpReply(const DiscWithId&)> reply)
        : disc(MakeDisc(folder.Path(), titles)),
          musicBrainz(std::in_place, [this, reply](const HttpRequest&) { return reply(disc); }),
          accurateRip([](const HttpRequest&) {
              return HttpReply{404, "", {}};
          }) {}

    // A path that ends in a slash gives a folder of track files; a file name gives one file of the
    // whole disc. The AccurateRip address is the second server's own with its closing "/ws/2"
    // replaced by "/accuraterip".
    ToolResult Render(const std::string& output) {
        return RunTool({"render", "--image", disc.cue, "--output", output, "--compression", "0", "--online",
                        "--musicbrainz", musicBrainzUrl, "--accuraterip",
                        std::regex_replace(accurateRip.Url(), std::regex("/ws/2$"), "/accuraterip")});
    }
    std::filesystem::path Out() const { return folder.Path() / "out"; }

    // The folder stays first: both variables and the disc are built from its path, and it is
    // destroyed after them.
    ScratchFolder folder;
    // These point the tool's cache and settings into the scratch folder, so that neither the
    // user's own settings nor replies cached elsewhere can change the result.
    ScopedVariable cache{"XDG_CACHE_HOME", (folder.Path() / "cache").string()};
    ScopedVariable config{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    // Declared before the servers, so it outlives the one whose handler reads it.
    DiscWithId disc;
    // Optional so that a case can destroy the server before the render. The address below is taken
    // from it, and so must follow it.
    std::optional<LoopbackHttpServer> musicBrainz;
    const std::string musicBrainzUrl = musicBrainz->Url();  // kept for a case that stops the server
    LoopbackHttpServer accurateRip;
};

// metaflac writes one NAME=value line for each tag to its standard output. The checks include the
// closing newline, so a value with something added to its end does not pass.
std::string Tags(const std::filesystem::path& flac) {
    const ToolResult tags = RunProgram({"metaflac", "--export-tags-to=-", flac.string()});
    EXPECT_EQ(tags.status, 0) << flac << tags.err;
    return tags.out;
}

// Directory order is unspecified, so the names are sorted before they are compared with a list.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RenderTitles, TrackFilesAreNamedAndTaggedWithTheOnlineTitlesDateAndIds) {
    OnlineRender render(DiscTitles::None, [](const DiscWithId& disc) {
        return HttpReply{200, Reply(disc.discId, kGoodFields), {}};
    });
    const ToolResult rendered = render.Render(render.Out().string() + "/");
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    // The whole listing is compared, so a file left over or wrongly named fails as well as a
    // missing one.
    EXPECT_EQ(FilesIn(render.Out()),
              (std::vector<std::string>{"01 Found One.flac", "02 Found Two.flac", "03 Found Three.flac",
                                        "Found Album.cue", "Found Album.log"}));
    const std::string second = Tags(render.Out() / "02 Found Two.flac");
    // MUSICBRAINZ_TRACKID takes the recording's ID, while the ID of the track on this release goes
    // into MUSICBRAINZ_RELEASETRACKID.
    for (const std::string& tag : std::vector<std::string>{
             "TITLE=Found Two\n", "ARTIST=Found Artist\n", "ALBUM=Found Album\n", "ALBUMARTIST=Found Artist\n",
             "DATE=2005-03-14\n", "TRACKNUMBER=2\n", "MUSICBRAINZ_ALBUMID=5b11f4ce-a62d-471e-81fc-a69a8278c7da\n",
             "MUSICBRAINZ_ALBUMARTISTID=83d91898-7763-47d7-b03b-b92132375c47\n",
             "MUSICBRAINZ_TRACKID=f3b3c9a2-56a1-4c8e-b1f0-000000000002\n",
             "MUSICBRAINZ_RELEASETRACKID=0e1ba7a5-0c4b-4d2e-9d2c-7d3c6b0a1c02\n",
             "MUSICBRAINZ_ARTISTID=83d91898-7763-47d7-b03b-b92132375c47\n",
             "MUSICBRAINZ_DISCID=" + render.disc.discId + "\n"}) {
        EXPECT_TRUE(Contains(second, tag));
    }
    EXPECT_TRUE(Contains(ReadWhole(render.Out() / "Found Album.cue"),
                         "REM DATE 2005-03-14\nPERFORMER \"Found Artist\"\n"
                         "TITLE \"Found Album\"\n"));
    // One request serves all three tracks. It is counted before the second render, so the number
    // belongs to the first alone, and the assertion guards the index below.
    ASSERT_EQ(render.musicBrainz->Requests().size(), 1u);
    EXPECT_TRUE(render.musicBrainz->Requests()[0].target.starts_with("/ws/2/discid/" + render.disc.discId + "?"));

    // One file of the whole disc carries the album's.
    const std::filesystem::path whole = render.folder.Path() / "whole.flac";
    ASSERT_EQ(render.Render(whole.string()).status, 0);
    const std::string album = Tags(whole);
    for (const char* tag : {"ALBUM=Found Album\n", "ALBUMARTIST=Found Artist\n", "DATE=2005-03-14\n",
                            "MUSICBRAINZ_ALBUMID=5b11f4ce-a62d-471e-81fc-a69a8278c7da\n",
                            "MUSICBRAINZ_ALBUMARTISTID=83d91898-7763-47d7-b03b-b92132375c47\n"}) {
        EXPECT_TRUE(Contains(album, tag));
    }
}

// Whatever stands where an ID or the date belongs and is not one is left
// out; the titles of the same reply are still used.
TEST(RenderTitles, IdsThatAreNotIdsAreLeftOut) {
    struct Case {
        const char* name;
        ReleaseFields fields;
    };
    // A good ID of 36 characters with 300 more behind it: a check of the beginning alone would
    // accept it.
    const std::string tooLong = "83d91898-7763-47d7-b03b-b92132375c47" + std::string(300, 'a');
    // The near misses each break one rule: a digit too many or too few, underscores for hyphens, a
    // "g" among hex digits, a hyphen moved to the end, braces, a space in front, a newline behind.
    // The array under "other types" holds a good ID, which must not be taken out of it.
    const Case cases[] = {
        {"made-up words", {"mbid-Found Album", "the band", "last spring", {"t1", "t2", "t3"}, {"r1", "r2", "r3"}}},
        {"almost UUIDs",
         {"5b11f4ce-a62d-471e-81fc-a69a8278c7da0",
          "83d91898_7763_47d7_b03b_b92132375c47",
          "2005-3-14",
          {"0e1ba7a5-0c4b-4d2e-9d2c-7d3c6b0a1c0g", "0e1ba7a5-0c4b-4d2e-9d2c7d3c6b0a1c02-",
           "{e1ba7a5-0c4b-4d2e-9d2c-7d3c6b0a1c03}"},
          {"f3b3c9a2-56a1-4c8e-b1f0-00000000000", " f3b3c9a2-56a1-4c8e-b1f0-000000000002",
           "f3b3c9a2-56a1-4c8e-b1f0-000000000003\n"}}},
        {"other types",
         {12345,
          Json::array({"83d91898-7763-47d7-b03b-b92132375c47"}),
          2005,
          {nullptr, true, 3.5},
          {Json::object(), 1, Json::array()}}},
        {"control characters",
         {"5b11f4ce-a62d-471e-81fc-a69a8278\x1b[2J",
          tooLong,
          "2005\n03-14",
          {"\x07", "", "0e1ba7a5-0c4b-4d2e-9d2c-7d3c6b0a1c03\r\n"},
          {"", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineRender render(DiscTitles::None, [&c](const DiscWithId& disc) {
            return HttpReply{200, Reply(disc.discId, c.fields), {}};
        });
        const ToolResult rendered = render.Render(render.Out().string() + "/");
        // A bad field must not fail the render, and the files must exist before their tags can be
        // read.
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        for (const char* name : {"01 Found One.flac", "02 Found Two.flac", "03 Found Three.flac"}) {
            const std::string tags = Tags(render.Out() / name);
            EXPECT_TRUE(Contains(tags, "ALBUM=Found Album\n")) << "the reply's titles are used";
            EXPECT_TRUE(Contains(tags, "MUSICBRAINZ_DISCID=" + render.disc.discId + "\n"));
            // The search is for the name and its "=", so a tag that is present but empty fails
            // too.
            for (const char* left : {"DATE=", "MUSICBRAINZ_ALBUMID=", "MUSICBRAINZ_ALBUMARTISTID=",
                                     "MUSICBRAINZ_TRACKID=", "MUSICBRAINZ_RELEASETRACKID=", "MUSICBRAINZ_ARTISTID="}) {
                EXPECT_FALSE(Contains(tags, left)) << name << " carries " << left << " in:\n" << tags;
            }
        }
        // The date has a second way out, the cue sheet, and must be missing there as well.
        EXPECT_FALSE(Contains(ReadWhole(render.Out() / "Found Album.cue"), "REM DATE"));
    }
}

// A server that is not there, or that never answers, costs the render its
// online titles and nothing else: the CD-Text names the files, one line
// says why, and the render succeeds.
TEST(RenderTitles, AServerDownOrSilentLeavesTheCdTextNames) {
    struct Case {
        const char* name;
        bool down;
        const char* why;
    };
    // For the server that is down, the text stops before the cause; for the silent one it includes
    // the limit of 3 s.
    const Case cases[] = {
        {"down", true, "tunavox render: no titles from MusicBrainz: "},
        {"silent", false, "tunavox render: no titles from MusicBrainz: no answer within 3 s; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler matters to the silent case alone: it takes the request and gives no answer.
        // In the other case the server is gone before the tool starts, and musicBrainzUrl still
        // names its old address.
        OnlineRender render(DiscTitles::CdText, [](const DiscWithId&) { return HttpReply{.never = true}; });
        if (c.down) render.musicBrainz.reset();
        const ToolResult rendered = render.Render(render.Out().string() + "/");
        EXPECT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_EQ(FilesIn(render.Out()),
                  (std::vector<std::string>{"01 Disc Song 1.flac", "02 Disc Song 2.flac", "03 Disc Song 3.flac",
                                            "Disc Album.cue", "Disc Album.log"}));
        EXPECT_TRUE(Contains(rendered.err, c.why));
        EXPECT_TRUE(Contains(rendered.err, "; the titles are the disc's CD-Text\n"));
        // One newline means that the cause and the fallback share a line, and that AccurateRip's
        // 404 adds none of its own.
        EXPECT_EQ(std::count(rendered.err.begin(), rendered.err.end(), '\n'), 1) << rendered.err;
        const std::string tags = Tags(render.Out() / "01 Disc Song 1.flac");
        EXPECT_TRUE(Contains(tags, "TITLE=Disc Song 1\n"));
        EXPECT_TRUE(Contains(tags, "ALBUM=Disc Album\n"));
        // The other half of the fallback: with no reply there is no release, so its ID must be
        // absent.
        EXPECT_FALSE(Contains(tags, "MUSICBRAINZ_ALBUMID="));
    }
}

}  // namespace
}  // namespace tunavox::tool
