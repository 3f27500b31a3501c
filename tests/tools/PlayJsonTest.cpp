// `tunavox play --json` as a script drives it: events read back with a JSON
// parser, commands written to its standard input as its events arrive.
#include "ToolConversation.h"
#include "frame/base/BuildProfile.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace tunavox::tool {
namespace {

const std::string kMkdisc = kMkdiscPath;
// The player takes its messages once per chunk: a poll sees the position one chunk late at most.
constexpr unsigned kChunkFrames = kProfile.writeChunkFrames;

// cue is built from folder.Path(), and members are initialised in the order they are declared, so
// folder must stay above cue.
struct MadeDisc {
    ScratchFolder folder;
    std::string cue = (folder.Path() / "disc.cue").string();
    nlohmann::json toc;
};

// A disc made by tunavox-mkdisc from `tracks`, with its table of contents as `toc --json` reads it.
std::unique_ptr<MadeDisc> MakeDisc(const std::vector<std::string>& tracks) {
    // Failures here are reported with EXPECT, since a gtest ASSERT cannot return from a function
    // that gives back a value. If the table of contents does not come out as JSON, parse throws
    // and ends the calling test.
    auto disc = std::make_unique<MadeDisc>();
    std::vector<std::string> command{kMkdisc, disc->cue};
    command.insert(command.end(), tracks.begin(), tracks.end());
    EXPECT_EQ(RunProgram(command).status, 0);
    disc->toc = nlohmann::json::parse(RunTool({"toc", "--image", disc->cue, "--json"}).out);
    return disc;
}

// The result refers into `toc`, which must outlive it. An unknown number is reported as a failure
// and answered with the first track, so the caller can go on comparing; the table must therefore
// hold at least one track.
const nlohmann::json& TrackNumbered(const nlohmann::json& toc, unsigned number) {
    for (const auto& track : toc["tracks"]) {
        if (track["number"] == number) return track;
    }
    ADD_FAILURE() << "no track " << number;
    return toc["tracks"][0];
}

// A line shows one look at the player: its track, the track's length and the
// position in it all belong to its disc position.
void ExpectOneSnapshot(const nlohmann::json& toc, const nlohmann::json& line) {
    // `line` is const, and nlohmann's operator[] on a const object needs the key to exist, so a
    // line checked here must carry all the snapshot's fields, whatever its event.
    const auto& track = TrackNumbered(toc, line["track"]);
    const std::uint32_t start = track["start"];
    EXPECT_EQ(line["trackLength"], track["length"]) << line;
    // With track 2 starting at 1500, a track position of 600 goes with a disc position of 2100.
    // Fields taken at two different moments could break this sum.
    EXPECT_EQ(line["trackPosition"].get<std::uint32_t>() + start, line["discPosition"]) << line;
    EXPECT_GE(line["discPosition"].get<std::uint32_t>(), start) << line;
    EXPECT_LE(line["discPosition"].get<std::uint32_t>(), start + track["length"].get<std::uint32_t>()) << line;
    EXPECT_EQ(line["discLength"], toc["leadOut"]) << line;
}

TEST(PlayJson, EveryLineIsOneSnapshotFromTheStartToTheEndOfTheChosenTracks) {
    // Track 2 is data, so it has a number in the table of contents but must give no track event.
    const auto disc = MakeDisc({"tune=1,2s", "mode1,1s", "tune=2,3s", "tune=3,2s"});
    const ToolResult played = RunTool({"play", "--image", disc->cue, "--json", "--output", "null"});
    ASSERT_EQ(played.status, 0) << played.err;
    std::vector<nlohmann::json> lines;
    std::istringstream stream(played.out);
    for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
    // An ASSERT, because size() is unsigned: with fewer than three lines the index size() - 3
    // further down would wrap to a huge number.
    ASSERT_GE(lines.size(), 4u);

    EXPECT_EQ(lines.front()["event"], "start");
    EXPECT_EQ(lines.front()["track"], 1);
    for (const auto& line : lines) ExpectOneSnapshot(disc->toc, line);

    std::vector<unsigned> tracks;
    for (const auto& line : lines) {
        if (line["event"] != "track") continue;
        tracks.push_back(line["eventTrack"]);
        EXPECT_EQ(line["track"], line["eventTrack"]) << line;
        const std::uint32_t frame = line["frame"];
        EXPECT_GE(frame, line["trackStart"].get<std::uint32_t>()) << line;
        // Both values are unsigned, so a frame before the track's start would wrap here to a large
        // difference and fail this check as well as the one above.
        EXPECT_LE(frame - line["trackStart"].get<std::uint32_t>(), kChunkFrames) << "seen within a chunk: " << line;
    }
    EXPECT_EQ(tracks, (std::vector<unsigned>{1, 3, 4}));

    // The last status shows the end of the chosen tracks, before "finished".
    ASSERT_EQ(lines[lines.size() - 2]["event"], "finished");
    const auto& last = lines[lines.size() - 3];
    EXPECT_EQ(last["event"], "status");
    EXPECT_EQ(last["discPosition"], disc->toc["leadOut"]);
    EXPECT_EQ(last["played"], last["planLength"]);
}

// The disc's CD-Text and identities in the start object, its text with
// every track.
TEST(PlayJson, TheDiscsTextGoesWithTheStartAndEveryTrack) {
    const auto disc = MakeDisc({"--title", "Joyful Nights", "--performer", "The Purrs", "tune=1,1s,title=Song of Joy",
                                "tune=2,1s,title=Humpty Dumpty,performer=Catwalk Beauties"});
    const ToolResult played = RunTool({"play", "--image", disc->cue, "--json", "--output", "null"});
    ASSERT_EQ(played.status, 0) << played.err;
    std::istringstream stream(played.out);
    std::map<unsigned, std::pair<std::string, std::string>> tracks;  // title and performer of each track event
    for (std::string line; std::getline(stream, line);) {
        const auto object = nlohmann::json::parse(line);
        if (object["event"] == "start") {
            EXPECT_EQ(object["album"], "Joyful Nights");
            EXPECT_EQ(object["artist"], "The Purrs");
            EXPECT_EQ(object["textSource"], "CD-Text, English");
            EXPECT_EQ(object["discIds"], disc->toc["discIds"]) << "as toc gives them";
        }
        if (object["event"] == "track") tracks[object["eventTrack"]] = {object["title"], object["performer"]};
    }
    EXPECT_EQ(tracks, (std::map<unsigned, std::pair<std::string, std::string>>{
                          {1, {"Song of Joy", ""}}, {2, {"Humpty Dumpty", "Catwalk Beauties"}}}));
}

bool Is(const nlohmann::json& line, const char* event) { return line["event"] == event; }

TEST(PlayJson, CommandsOnStandardInputAreAnsweredAndShown) {
    // At 75 frames a second each track is 1500 frames long, so the tracks start at 0, 1500 and
    // 3000; the frame numbers below follow from that.
    const auto disc = MakeDisc({"tune=1,20s", "tune=2,20s", "tune=3,20s"});
    ToolConversation tool({"play", "--image", disc->cue, "--json", "--output", "null"});
    // Sends one command and waits for an answer. When none comes the result is a null JSON value,
    // and asking that for "ok" gives null, so the EXPECT fails instead of the test dereferencing
    // an empty optional.
    auto answer = [&](const nlohmann::json& command) {
        tool.Send(command);
        return tool.WaitForEvent("answer").value_or(nlohmann::json{});
    };
    ASSERT_TRUE(tool.WaitForEvent("status"));

    EXPECT_EQ(answer({{"command", "pause"}})["ok"], true);
    const auto paused = tool.WaitForEvent("paused");
    ASSERT_TRUE(paused);
    EXPECT_EQ((*paused)["state"], "paused");
    const auto still = tool.WaitForEvent("status");
    ASSERT_TRUE(still);
    EXPECT_EQ((*still)["state"], "paused");
    EXPECT_EQ((*still)["discPosition"], (*paused)["discPosition"]) << "a paused player stands still";

    EXPECT_EQ(answer({{"command", "volume"}, {"left", 200}, {"right", 255}})["ok"], true);
    const auto volume = tool.WaitForEvent("volume");
    ASSERT_TRUE(volume);
    EXPECT_EQ((*volume)["volume"], (nlohmann::json{{"left", 200}, {"right", 255}}));

    // 00:30:00 is LBA 2100, 8 s into track 2; while paused the seek waits for the resume.
    EXPECT_EQ(answer({{"command", "seek"}, {"address", "00:30:00"}})["ok"], true);
    // The jump is reported before the resume, with the place where play will go on: 30 s are 2250
    // frames, less the 150 frames that separate MSF from LBA.
    const auto sought = tool.WaitForEvent("jumped");
    ASSERT_TRUE(sought);
    EXPECT_EQ((*sought)["frame"], 2100);
    EXPECT_EQ((*sought)["track"], 2);
    EXPECT_EQ(answer({{"command", "resume"}})["ok"], true);
    // A predicate is needed here because a status written before the resume took effect can still
    // say paused.
    const auto playing =
        tool.WaitFor([](const nlohmann::json& line) { return Is(line, "status") && line["state"] == "playing"; });
    ASSERT_TRUE(playing);
    EXPECT_GE((*playing)["discPosition"].get<std::uint32_t>(), 2100u);
    // Play has moved on by an unknown number of frames, so the check is a window from the address
    // sought to the start of track 3.
    EXPECT_LT((*playing)["discPosition"].get<std::uint32_t>(), 3000u);

    EXPECT_EQ(answer({{"command", "next"}})["ok"], true);
    const auto next = tool.WaitForEvent("track");
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["eventTrack"], 3);
    EXPECT_EQ((*next)["frame"], 3000);

    EXPECT_EQ(answer({{"command", "previous"}})["ok"], true);
    // This has to follow closely on the start of track 3: late in a track `previous` starts the
    // same track again, and eventTrack would then be 3.
    const auto previous = tool.WaitForEvent("track");
    ASSERT_TRUE(previous);
    EXPECT_EQ((*previous)["eventTrack"], 2) << "p early in a track goes to the one before";

    EXPECT_EQ(answer({{"command", "jump"}, {"seconds", -10}})["ok"], true);
    const auto back = tool.WaitForEvent("jumped");
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["discPosition"], (*back)["frame"]);
    EXPECT_EQ((*back)["track"], 1) << "10 s back from the start of track 2 lands in track 1";
    // The player stood at 1500 or a little later and 10 s are 750 frames, so the target is 750 or
    // more; the track check above keeps it below 1500.
    EXPECT_GE((*back)["frame"].get<std::uint32_t>(), 1500u - 750u) << "10 s back from where the player was";

    EXPECT_EQ(answer({{"command", "quit"}})["ok"], true);
    const auto end = tool.WaitForEvent("end");
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["quit"], true);
    EXPECT_EQ(tool.Finish(), 0);
}

TEST(PlayJson, AWrongCommandIsAnsweredWithWhatIsWrongAndPlayGoesOn) {
    const auto disc = MakeDisc({"tune=1,20s", "tune=2,20s"});
    ToolConversation tool({"play", "--image", disc->cue, "--json", "--output", "null"});
    ASSERT_TRUE(tool.WaitForEvent("status"));
    // The order matters for the last case: `previous` is refused early in the first track but
    // restarts a track when pressed late in it, so the cases before it must not let much of track
    // 1 go by. 70:00:00 is LBA 314850, far beyond the 3000 frames of this disc.
    const std::pair<std::string, std::string> cases[] = {
        {"pause", "not a JSON object"},
        {R"({"command":"rewind"})", "unknown command 'rewind'"},
        {R"({"seconds":10})", "no \"command\""},
        {R"({"command":"jump"})", "needs \"seconds\""},
        {R"({"command":"jump","seconds":"ten"})", "\"seconds\" must be a whole number"},
        {R"({"command":"volume","left":300,"right":0})", "\"left\" must be a whole number from 0 to 255"},
        {R"({"command":"seek","address":"1:2:3:4"})", "not an MSF address"},
        {R"({"command":"seek","address":"70:00:00"})", "is not in the chosen tracks"},
        {R"({"command":"previous"})", "no previous track"},
    };
    for (const auto& [line, error] : cases) {
        tool.SendRaw(line + "\n");
        const auto answer = tool.WaitForEvent("answer");
        ASSERT_TRUE(answer) << line;
        EXPECT_EQ((*answer)["ok"], false) << line;
        EXPECT_NE((*answer)["error"].get<std::string>().find(error), std::string::npos) << *answer;
    }
    const auto status = tool.WaitForEvent("status");
    ASSERT_TRUE(status) << "the tool goes on";
    // Still playing also shows that the bare word `pause`, refused above, did not pause the
    // player.
    EXPECT_EQ((*status)["state"], "playing");
    tool.Send({{"command", "quit"}});
    EXPECT_EQ(tool.Finish(), 0);
}

}  // namespace
}  // namespace tunavox::tool
