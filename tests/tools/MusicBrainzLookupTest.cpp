// Titles from MusicBrainz as a person meets them: `toc` and `play` with
// lookups turned on, against a server on 127.0.0.1 that the test starts and
// that answers as MusicBrainz's ws/2 does. What the server saw (requests,
// their User-Agent and spacing) is checked beside what the tool showed.
#include "DiscWithId.h"
#include "LoopbackHttpServer.h"
#include "ToolChecks.h"
#include "ToolConversation.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

namespace tunavox::tool {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// A disc of three 20-second tracks, made with the tunavox-mkdisc options given.
DiscWithId MakeDisc(const std::filesystem::path& folder, const std::vector<std::string>& mkdiscArguments) {
    // At 75 frames a second a 20-second track is 1500 frames, which is the step between the
    // offsets 150, 1650 and 3150 that Found sends.
    std::vector<std::string> arguments = mkdiscArguments;
    for (const char* track : {"tune=1,20s", "tune=2,20s", "tune=3,20s"}) arguments.push_back(track);
    return MakeDiscWithId(folder, arguments);
}

// The disc without text most cases look up, made once for the suite:
// making a disc takes longer than a lookup.
const DiscWithId& DiscWithoutText() {
    // The folder is declared first, so it is destroyed after the disc made in it, and both last
    // until the test program ends.
    static const ScratchFolder folder;
    static const DiscWithId disc = MakeDisc(folder.Path(), {});
    return disc;
}

// A disc, and settings and cache folders of the case's own.
struct DiscAndHome {
    // Without options the shared disc is copied in and nothing is made. With options a disc is
    // made in this case's own folder, which is why folder is declared before disc.
    explicit DiscAndHome(const std::vector<std::string>& mkdiscArguments = {})
        : disc(mkdiscArguments.empty() ? DiscWithoutText() : MakeDisc(folder.Path(), mkdiscArguments)) {}
    // The file is named by disc ID, so a case can plant or read the kept answer for its disc
    // without asking the tool where it is.
    std::filesystem::path CacheFile() const { return folder.Path() / "cache" / "tunavox" / (discId + ".json"); }
    std::filesystem::path SettingsFile() const { return folder.Path() / "config" / "tunavox" / "settings"; }

    ScratchFolder folder;
    DiscWithId disc;
    // These two refer into the disc member above, so they are good only while this object lives.
    const std::string& cue = disc.cue;
    const std::string& discId = disc.discId;
    // Many cases share one disc and so one disc ID. With a common cache folder, an answer kept by
    // one case would spare the next its lookup and upset its request count.
    ScopedVariable cache{"XDG_CACHE_HOME", (folder.Path() / "cache").string()};
    ScopedVariable config{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
};

// --- Replies shaped as ws/2's ----------------------------------------------

Json Tracks(const std::vector<std::string>& titles, unsigned lengthMs = 20000) {
    // The default length is that of the disc's real tracks, so a release built without a length
    // fits exactly. Another length makes it miss by the difference on each track.
    Json tracks = Json::array();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        tracks.push_back({{"id", "t" + std::to_string(i)},
                          {"position", i + 1},
                          {"number", std::to_string(i + 1)},
                          {"title", titles[i]},
                          {"length", lengthMs},
                          {"recording", {{"id", "r"}, {"title", titles[i]}, {"length", lengthMs}}}});
    }
    return tracks;
}

Json Release(const std::string& title, const std::string& discId, Json tracks) {
    Json discs = Json::array();
    // An empty discId leaves the list of discs empty, which stands for a release that does not
    // claim this disc and can be matched by its track lengths alone.
    if (!discId.empty()) discs.push_back({{"id", discId}, {"offset-count", tracks.size()}});
    // The JSON library turns a braced list of pairs that begin with a string into an object. The
    // extra braces around the artist credit and the medium make each an array of one object.
    return {
        {"id", "mbid-" + title},
        {"title", title},
        {"country", "GB"},
        {"date", "2005"},
        {"artist-credit", {{{"name", "Found Artist"}, {"joinphrase", ""}, {"artist", {{"name", "Found Artist"}}}}}},
        {"media",
         {{{"position", 1}, {"format", "CD"}, {"track-count", tracks.size()}, {"discs", discs}, {"tracks", tracks}}}}};
}

const std::vector<std::string> kTitles{"Track One", "Track Two", "Track Three"};

// The plain good answer: one release that lists the disc's ID, with three tracks of the right
// length.
HttpReply Found(const std::string& discId) {
    return {200,
            Json{{"id", discId},
                 {"offsets", {150, 1650, 3150}},
                 {"releases", {Release("Found Album", discId, Tracks(kTitles))}}}
                .dump(),
            {}};
}

HttpReply Ok(const Json& body) { return {200, body.dump(), {}}; }
const HttpReply kNotFound{
    404, R"({"error": "Not Found", "help": "For usage, please see: https://musicbrainz.org/development/mmd"})", {}};

using Answer = std::function<HttpReply(const HttpRequest&, const std::string& discId)>;

// --- What the server saw ---------------------------------------------------

void ExpectPoliteRequests(const std::vector<HttpRequest>& requests, const std::string& discId) {
    // regex_match must cover the whole header, so anything after the three version numbers fails.
    // A missing header becomes an empty string and fails too.
    const std::regex agent(R"(tunavox/\d+\.\d+\.\d+)");
    for (const HttpRequest& request : requests) {
        EXPECT_TRUE(
            std::regex_match(request.headers.count("user-agent") ? request.headers.at("user-agent") : "", agent))
            << "User-Agent: " << (request.headers.count("user-agent") ? request.headers.at("user-agent") : "none");
        EXPECT_TRUE(request.target.starts_with("/ws/2/discid/" + discId + "?")) << request.target;
        EXPECT_NE(request.target.find("fmt=json"), std::string::npos) << request.target;
    }
    // MusicBrainz asks clients to keep to one request a second. The times are taken as the server
    // parses each head, so this is the spacing as seen from its side; with fewer than two requests
    // there is nothing to compare.
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].arrived - requests[i - 1].arrived, 1s) << "requests " << i - 1 << " and " << i;
    }
}

// --- toc: what each kind of answer shows ------------------------------------

struct LookupCase {
    const char* name;
    // Takes the disc ID as an argument because the table is built before any disc has been made.
    Answer answer;
    std::vector<std::string> shown;  // in the standard output, in any order
    // The exact number the server must see, so a needless retry fails a case just as a missing one
    // does.
    std::size_t requests;
    std::vector<std::string> extra = {};  // more arguments
};

// GoogleTest finds this through the namespace of LookupCase and prints the name in failures, where
// it would otherwise dump the struct's bytes.
void PrintTo(const LookupCase& c, std::ostream* stream) { *stream << c.name; }

const LookupCase kLookupCases[] = {
    {"Found",
     [](const HttpRequest&, const std::string& id) { return Found(id); },
     {"album:   Found Album\n", "artist:  Found Artist\n", "text:    MusicBrainz\n", "  Track One\n",
      "  Track Three\n"},
     1},
    {"NotFoundAsksForAStubThenSaysSo",
     [](const HttpRequest&, const std::string&) { return kNotFound; },
     {"note:    the disc is not in MusicBrainz\n"},
     2},
    {"SeveralReleasesTheBestFitIsTakenAndListed",
     [](const HttpRequest&, const std::string& id) {
         // The first release has tracks of 50 s against the disc's 20 s, so it is off by 3 × 30 =
         // 90.0 s. The third fits by length but lists no disc ID, and the expected text counts 2
         // releases although three are sent.
         return Ok({{"id", id},
                    {"releases",
                     {Release("Wrong Lengths", id, Tracks({"A", "B", "C"}, 50000)),
                      Release("Right One", id, Tracks(kTitles)), Release("Other Disc", "", Tracks({"X", "Y", "Z"}))}}});
     },
     {"album:   Right One\n", "  Track Two\n", "the best fit of 2 releases",
      "\n   1  \u201CWrong Lengths\u201D by Found Artist, GB 2005  (3 tracks, lengths off by 90.0 s",
      "\n*  2  \u201CRight One\u201D by Found Artist, GB 2005  (3 tracks, lengths off by 0.0 s, by disc ID)  "
      "mbid-Right One\n"},
     1,
     {"--releases"}},
    {"UnknownIdMatchedByTrackLengthsIsCalledAGuess",
     [](const HttpRequest&, const std::string&) {
         // Tracks of 20.4 s are off by 0.4 s each, 1.2 s in all, and the release does not list the
         // disc ID. The match rests on lengths alone, so the tool must call it a guess.
         return Ok({{"release-count", 1},
                    {"release-offset", 0},
                    {"releases", {Release("Near Enough", "", Tracks(kTitles, 20400))}}});
     },
     {"album:   Near Enough\n", "text:    MusicBrainz, a guess by track lengths\n",
      "MusicBrainz does not know this disc"},
     1},
    {"CdStubOnlyWhenNothingElseAnswers",
     [](const HttpRequest& request, const std::string& id) {
         // The first request carries cdstubs=no and gets a 404. Only a second one without it
         // reaches the stub below, hence two requests.
         if (request.target.find("cdstubs=no") != std::string::npos) return kNotFound;
         Json tracks = Json::array();
         // The artist is an explicit null here, as is the barcode below, so the reader has to cope
         // with null as well as with a field left out.
         for (const auto& title : kTitles) tracks.push_back({{"title", title}, {"artist", nullptr}, {"length", 20000}});
         return Ok({{"id", id},
                    {"title", "Stub Album"},
                    {"artist", "Stub Artist"},
                    {"barcode", nullptr},
                    {"track-count", 3},
                    {"tracks", tracks}});
     },
     {"album:   Stub Album\n", "text:    MusicBrainz CD stub (unreviewed)\n", "  Track One\n"},
     2},
    {"BusyOnceThenAnswers",
     [](const HttpRequest& request, const std::string& id) {
         // Two seconds is longer than the ordinary one-second spacing, so the check at the end of
         // the test can tell a client that heeds Retry-After from one that just keeps its usual
         // distance.
         return request.number == 0 ? HttpReply{503, "busy", {{"Retry-After", "2"}}} : Found(id);
     },
     {"album:   Found Album\n"},
     2},
    {"BusyTwiceGivesUp",
     [](const HttpRequest&, const std::string&) {
         // Every request is refused, so the count of two shows that the tool retries once and then
         // stops.
         return HttpReply{503, "busy", {{"Retry-After", "1"}}};
     },
     {"note:    no titles from MusicBrainz: the server stayed busy (503 twice)\n"},
     2},
    {"ServerError",
     [](const HttpRequest&, const std::string&) {
         // Unlike a 503, this is expected to end the lookup after a single request.
         return HttpReply{500, "oops", {}};
     },
     {"note:    no titles from MusicBrainz: the server answered HTTP 500\n"},
     1},
    {"ReplyNotJson",
     [](const HttpRequest&, const std::string&) {
         // The status says success, so only the body can show that the reply is useless.
         return HttpReply{200, "<html>busy</html>", {}};
     },
     {"note:    no titles from MusicBrainz: the reply is not JSON, or is cut short\n"},
     1},
    {"ReplyCutShort",
     [](const HttpRequest&, const std::string& id) {
         HttpReply reply = Found(id);
         // The server works out Content-Length from the shortened body, so the HTTP exchange is
         // complete and only the JSON inside it is broken.
         reply.body.resize(reply.body.size() / 2);
         return reply;
     },
     {"note:    no titles from MusicBrainz: the reply is not JSON, or is cut short\n"},
     1},
    {"ReplyLacksFields",
     [](const HttpRequest&, const std::string& id) {
         // The release has a title but no media, and so no disc ID or track list to match.
         return Ok({{"id", id}, {"releases", {{{"title", "No Media"}}}}});
     },
     {"note:    no titles from MusicBrainz: the reply names no release with this disc\n"},
     1},
    {"ReplyHasMoreTracksThanTheDisc",
     [](const HttpRequest&, const std::string& id) {
         // The release lists the right disc ID, so it is the fourth track that must get it turned
         // down.
         return Ok({{"id", id}, {"releases", {Release("Too Long", id, Tracks({"1", "2", "3", "4"}))}}});
     },
     {"note:    no titles from MusicBrainz: the reply lists more tracks than the disc's 3\n"},
     1},
    {"ControlCharactersAreReplaced",
     [](const HttpRequest&, const std::string& id) {
         // Each control character becomes one U+FFFD, so the CR LF pair gives two, while the
         // printable "[2J" after the escape stays. In the JSON text these characters are written
         // as escapes, so the reply itself is valid.
         return Ok({{"id", id}, {"releases", {Release("Bad\x1b[2J\x07Name", id, Tracks({"One\r\nTwo", "B", "C"}))}}});
     },
     {"album:   Bad\uFFFD[2J\uFFFDName\n", "  One\uFFFD\uFFFDTwo\n", "control or broken characters shown as U+FFFD"},
     1},
};

class TocLookup : public testing::TestWithParam<LookupCase> {};

// Runs toc once per row. Exit status 0 and the printed table are demanded even in rows where the
// lookup fails, because titles are an extra.
TEST_P(TocLookup, ShowsWhatTheServerGaveAndPlaysOnWithoutIt) {
    const LookupCase& c = GetParam();
    DiscAndHome setup;
    // The function refers to setup and c, which are declared earlier and so outlive the server;
    // its destructor joins the thread that calls the function.
    LoopbackHttpServer server([&](const HttpRequest& request) { return c.answer(request, setup.discId); });
    std::vector<std::string> arguments{"toc", "--image", setup.cue, "--online", "--musicbrainz", server.Url()};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ToolResult toc = RunTool(arguments);

    EXPECT_EQ(toc.status, 0) << toc.err;
    EXPECT_NE(toc.out.find("lead-out"), std::string::npos) << "the table is printed whatever the server did";
    EXPECT_EQ(toc.out.find('\x1b'), std::string::npos) << "no control character from the reply reaches the terminal";
    for (const std::string& text : c.shown)
        EXPECT_NE(toc.out.find(text), std::string::npos) << text << "\nin:\n" << toc.out;
    const auto requests = server.Requests();
    EXPECT_EQ(requests.size(), c.requests);
    ExpectPoliteRequests(requests, setup.discId);
    // EXPECT_EQ above lets the test run on after a wrong count, so the list is checked before its
    // first entry is read.
    if (!requests.empty()) {
        // The 1 and 3 are the disc's first and last track numbers, which open the TOC parameter.
        EXPECT_NE(requests[0].target.find("&toc=1+3+"), std::string::npos) << "the TOC goes with the first request";
        EXPECT_NE(requests[0].target.find("cdstubs=no"), std::string::npos) << "no stub while a release may answer";
    }
    if (std::string(c.name) == "BusyOnceThenAnswers" && requests.size() == 2) {
        EXPECT_GE(requests[1].arrived - requests[0].arrived, 2s) << "Retry-After is honoured";
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Answers, TocLookup, testing::ValuesIn(kLookupCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Whether the tool asks at all ------------------------------------------

TEST(OnlineTitles, LookupsAreOffUntilTurnedOnByOptionOrSettingsFile) {
    struct Case {
        const char* name;
        bool option;
        std::string settings;  // the settings file; "SERVER" stands for the server's URL
        bool serverInEnvironment;
        std::size_t requests;
    };
    // Each row gives the server's address by one road, the environment or the settings file. The
    // first row shows that knowing an address is not leave to use it.
    const Case cases[] = {
        {"nothing said", false, "", true, 0},
        {"settings say no", false, "online = no\nmusicbrainz = SERVER\n", false, 0},
        {"--online, server from the environment", true, "", true, 1},
        {"settings file, comments and all", false, "# mine\n\nonline = yes\nmusicbrainz = SERVER\n", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscAndHome setup;
        LoopbackHttpServer server([&](const HttpRequest&) { return Found(setup.discId); });
        std::filesystem::create_directories(setup.SettingsFile().parent_path());
        std::string settings = c.settings;
        // Rows without the placeholder are left alone; 6 is the length of "SERVER". The real
        // address cannot stand in the table because the port is chosen when the server starts.
        if (const auto at = settings.find("SERVER"); at != std::string::npos) settings.replace(at, 6, server.Url());
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the tool runs.
        std::ofstream(setup.SettingsFile()) << settings;
        ScopedVariable environment("TUNAVOX_MUSICBRAINZ", c.serverInEnvironment ? server.Url() : "");
        std::vector<std::string> arguments{"toc", "--image", setup.cue};
        if (c.option) arguments.push_back("--online");
        const ToolResult toc = RunTool(arguments);
        EXPECT_EQ(toc.status, 0) << toc.err;
        EXPECT_EQ(server.Requests().size(), c.requests);
        // Compares two truths, so the title must show in rows with a request and must be absent in
        // the others.
        EXPECT_EQ(toc.out.find("Found Album") != std::string::npos, c.requests == 1) << toc.out;
        // The hint goes to the error output and names the settings file of this case's own home.
        // It is expected in both rows without a lookup, even where the file says no.
        const bool hinted = toc.err.find("add --online, or put 'online = yes' in " + setup.SettingsFile().string()) !=
                            std::string::npos;
        EXPECT_EQ(hinted, c.requests == 0) << toc.err;
    }
}

TEST(OnlineTitles, CdTextWinsUnlessOnlineTitlesArePreferred) {
    // Passing options makes a new disc that carries its own text, in place of the shared one
    // without any.
    DiscAndHome setup({"--title", "Disc Album", "--performer", "Disc Artist"});
    LoopbackHttpServer server([&](const HttpRequest&) { return Found(setup.discId); });
    // Both runs use the same server, so its request count adds up: 0 after the first, 1 after the
    // second. The status check is an EXPECT because GoogleTest's ASSERT cannot be used in a
    // function that returns a value.
    const auto toc = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments{"toc",      "--image",       setup.cue,   "--json",
                                           "--online", "--musicbrainz", server.Url()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ToolResult result = RunTool(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return Json::parse(result.out);
    };
    const Json disc = toc({});
    EXPECT_EQ(disc["album"], "Disc Album");
    EXPECT_EQ(disc["textSource"], "CD-Text, English");
    EXPECT_EQ(server.Requests().size(), 0u) << "the disc's own text needs no lookup";

    // The first run asked nothing and so kept no answer, which is why this one has to reach the
    // server.
    const Json online = toc({"--prefer-online"});
    EXPECT_EQ(online["album"], "Found Album");
    EXPECT_EQ(online["textSource"], "MusicBrainz");
    EXPECT_EQ(online["tracks"][1]["title"], "Track Two");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// --- The cache ---------------------------------------------------------------

TEST(OnlineTitles, AnAnswerIsKeptSoTheDiscIsLookedUpOnce) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& discId)> kept;  // the cache file before the first run
        std::string note;
    };
    // Each row spoils the file in one way: JSON cut off in mid-string, a whole file that holds
    // another disc's ID, and one with the right ID but no format number. All must lead to a fresh
    // lookup.
    const Case cases[] = {
        {"no cache file", nullptr, ""},
        {"damaged", [](const std::string&) { return std::string("{\"format\": 1, \"discId\": \"tru"); },
         "is damaged; asking again"},
        {"another disc",
         [](const std::string&) {
             return Json{{"format", 1}, {"discId", "xUp1F2NkfP8s8jaeFn_Av3jNEI4-"}, {"status", 200}, {"body", "{}"}}
                 .dump();
         },
         "is for another disc; asking again"},
        {"older format",
         [](const std::string& id) {
             return Json{{"discId", id}, {"title", "Old"}}.dump();
         },
         "is of another format; asking again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscAndHome setup;
        LoopbackHttpServer server([&](const HttpRequest&) { return Found(setup.discId); });
        // The first row holds an empty function, which tests false, so no file is planted.
        if (c.kept) {
            std::filesystem::create_directories(setup.CacheFile().parent_path());
            std::ofstream(setup.CacheFile()) << c.kept(setup.discId);
        }
        const std::vector<std::string> arguments{"toc",      "--image",       setup.cue,
                                                 "--online", "--musicbrainz", server.Url()};
        const ToolResult first = RunTool(arguments);
        EXPECT_NE(first.out.find("album:   Found Album\n"), std::string::npos) << first.out;
        if (!c.note.empty()) {
            EXPECT_NE(first.out.find(c.note), std::string::npos) << first.out;
        }
        EXPECT_EQ(server.Requests().size(), 1u);

        // The same home is used again, so a second request here would mean that the first run had
        // not replaced the missing or bad file.
        const ToolResult second = RunTool(arguments);
        EXPECT_NE(second.out.find("album:   Found Album\n"), std::string::npos) << second.out;
        EXPECT_EQ(server.Requests().size(), 1u) << "the second run asks no server";
        // Read back from disk, to show that the planted file was overwritten with an answer for
        // this disc.
        EXPECT_EQ(Json::parse(ReadWhole(setup.CacheFile()))["discId"], setup.discId);
    }
}

// --- play: titles arrive while playing ---------------------------------------

TEST(OnlineTitles, PlayStartsAtOnceAndTheTitlesFollowWhenTheServerAnswers) {
    DiscAndHome setup;
    // Lets the test decide when the server answers. It is declared before the server, so it still
    // exists while the server's destructor waits for a thread blocked on it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LoopbackHttpServer server([&](const HttpRequest&) {
        released.wait_for(60s);  // bounded, so that a failed test still ends
        return Found(setup.discId);
    });
    ToolConversation tool(
        {"play", "--image", setup.cue, "--json", "--output", "null", "--online", "--musicbrainz", server.Url()});
    const auto start = tool.WaitForEvent("start");
    ASSERT_TRUE(start);
    // The server is still held back at this point, so a start event proves that playing did not
    // wait for the lookup.
    EXPECT_FALSE(start->contains("album")) << "nothing is known yet";
    // Sent while the lookup hangs, to show that the player still takes commands. The answer is let
    // go only after the pause is confirmed.
    tool.Send({{"command", "pause"}});
    ASSERT_TRUE(tool.WaitForEvent("paused"));
    release.set_value();

    const auto titles = tool.WaitForEvent("titles");
    ASSERT_TRUE(titles);
    EXPECT_EQ((*titles)["found"], true);
    EXPECT_EQ((*titles)["album"], "Found Album");
    EXPECT_EQ((*titles)["textSource"], "MusicBrainz");
    // The performer is empty because the tracks built by Tracks carry no artist of their own; the
    // artist is given for the release.
    EXPECT_EQ((*titles)["tracks"][2], (Json{{"number", 3}, {"title", "Track Three"}, {"performer", ""}}));
    const auto status = tool.WaitForEvent("status");
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["title"], "Track One") << "the playing track's title shows from now on";
    tool.Send({{"command", "quit"}});
    EXPECT_EQ(tool.Finish(), 0);
}

TEST(OnlineTitles, PlayGivesUpOnASilentServerAfterThreeSecondsAndPlaysOn) {
    DiscAndHome setup;
    // The request is recorded and its connection stays open until the server is destroyed, so the
    // tool sees silence, not a hang-up.
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{.never = true}; });
    ToolConversation tool(
        {"play", "--image", setup.cue, "--json", "--output", "null", "--online", "--musicbrainz", server.Url()});
    ASSERT_TRUE(tool.WaitForEvent("start"));
    tool.Send({{"command", "pause"}});
    const auto titles = tool.WaitForEvent("titles");
    // Taken as soon as the event is in, before any check, so that the time measured below is the
    // tool's wait and little else.
    const auto seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(titles);
    EXPECT_EQ((*titles)["found"], false);
    EXPECT_EQ((*titles)["notes"], Json::array({"no titles from MusicBrainz: no answer within 3 s"}));
    const auto requests = server.Requests();
    // An ASSERT, because the next check reads the first entry.
    ASSERT_EQ(requests.size(), 1u);
    // The server stamps the request a little after the tool starts its own clock, so the wait seen
    // from here can fall just short of 3 s; 100 ms are allowed for that. Both times come from this
    // process's steady clock.
    EXPECT_GE(seen - requests[0].arrived, 3s - 100ms) << "the limit is three seconds";
    tool.Send({{"command", "resume"}});
    EXPECT_TRUE(tool.WaitForEvent("status")) << "the player plays on";
    tool.Send({{"command", "quit"}});
    EXPECT_EQ(tool.Finish(), 0);
}

TEST(OnlineTitles, PlainPlayShowsTheTitlesOnceTheyCome) {
    DiscAndHome setup;
    LoopbackHttpServer server([&](const HttpRequest&) { return Found(setup.discId); });
    const std::vector<std::string> online{"--image", setup.cue, "--online", "--musicbrainz", server.Url()};
    // The disc's 4500 frames start at 150 and end at 4650, or 01:02:00. Starting at 01:00:00,
    // frame 4500, leaves 150 frames, or 2 s, to play.
    std::vector<std::string> toc{"toc"}, play{"play", "--output", "null", "--from", "01:00:00"};
    // Both commands get the same disc and server options and run in the same home, so play looks
    // for the very answer that toc stored.
    toc.insert(toc.end(), online.begin(), online.end());
    play.insert(play.end(), online.begin(), online.end());
    // This run fills the cache. The rest of the test depends on it, so a failure stops here.
    ASSERT_EQ(RunTool(toc).status, 0);
    // From the cache the answer is at hand long before the last 2 s of the disc are played.
    const ToolResult played = RunTool(play);
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.out.find("Titles from MusicBrainz: Found Album by Found Artist\n"), std::string::npos)
        << played.out;
    EXPECT_EQ(server.Requests().size(), 1u) << "play found the answer toc kept";
}

// --- Nothing beyond this machine -----------------------------------------------

TEST(OnlineTitles, TheSuitesRefuseAnyAddressBeyondThisMachine) {
    // getenv gives null when the variable is unset, so the pointer is tested before a string is
    // made from it. Without the guard the run below would try a real connection, so the test stops
    // first.
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::string(preload).find("loopback_only") != std::string::npos)
        << "run the tool suites through ctest, which preloads the guard";
    DiscAndHome setup;
    // 192.0.2.1 is a documentation address: the guard ends the tool before any packet leaves.
    const ToolResult toc = RunTool({"toc", "--image", setup.cue, "--online", "--musicbrainz", "http://192.0.2.1/ws/2"});
    // 99 is the status the guard exits with. A lookup that merely failed would leave toc at 0, as
    // the rows of kLookupCases show.
    EXPECT_EQ(toc.status, 99);
    EXPECT_NE(toc.err.find("connect to 192.0.2.1 beyond this machine refused"), std::string::npos) << toc.err;
}

}  // namespace
}  // namespace tunavox::tool
