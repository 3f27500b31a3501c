// The tool as a person runs it: what each command prints and the exit
// status it ends with, on disc images made by others.
#include "ToolChecks.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <set>
#include <sstream>

namespace tunavox::tool {
namespace {

// Runs each command with --help and looks for two texts on standard output: the usage line and an
// example on the line right after "Example:", indented by two spaces. A command's name streamed
// after each check tells which pass of the loop failed.
TEST(ToolCommandLine, EveryCommandHasHelpWithAnExample) {
    for (const char* command : {"play", "render", "toc", "info", "eject", "audio-test"}) {
        const ToolResult help = RunTool({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_TRUE(Contains(help.out, std::string("Usage: tunavox ") + command)) << command;
        EXPECT_TRUE(Contains(help.out, std::string("Example:\n  tunavox ") + command)) << command;
    }
    const ToolResult list = RunTool({"--help"});
    EXPECT_EQ(list.status, 0);
    // The same six names as in the loop above. A command added to the tool has to be added to both
    // lists to be covered.
    for (const char* command : {"play", "render", "toc", "info", "eject", "audio-test"})
        EXPECT_TRUE(Contains(list.out, command));
}

TEST(ToolCommandLine, MistakesNameTheClosestChoice) {
    // Here message is a part of standard error, not the whole of it, so a row may leave out the
    // words before or after. "1:75:00" is refused because the seconds of an MSF address end at 59.
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"play", "--fro", "00:02:00"}, "tunavox play: unknown option '--fro'; did you mean '--from'?"},
        {{"render", "--ouput=x.wav"}, "tunavox render: unknown option '--ouput'; did you mean '--output'?"},
        {{"toc", "--jsno"}, "tunavox toc: unknown option '--jsno'; did you mean '--json'?"},
        {{"plya"}, "tunavox: unknown command 'plya'; did you mean 'play'?"},
        {{"play", "1-x"}, "'1-x' is not a track choice: use 3, 3-5 or 3-"},
        {{"play", "--from", "1:75:00"}, "is not an MSF address"},
        {{"play", "--image", "a.cue", "--drive", "/dev/sr0"}, "--image excludes --drive"},
        {{"render", "--image", "a.cue"}, "--output is required"},
        {{"play", "--output", "speakers"}, "'speakers' is not an audio output"},
    };
    // Each of these mistakes must end with status 2 and leave standard output empty, so that a
    // script reading the output gets no error text mixed into it.
    for (const Case& c : cases) {
        const ToolResult result = RunTool(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_TRUE(Contains(result.err, c.message));
        EXPECT_EQ(result.out, "");
    }
}

TEST(ToolCommandLine, FailuresSayWhatToDoWithTheirOwnStatus) {
    // Unlike the mistakes above, these rows differ in status: 1 where the image or drive cannot be
    // opened, 2 where the tracks or times asked for do not fit the disc, and 3 where the chosen
    // tracks are data.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // Times in the messages are absolute MSF addresses, which run 150 frames ahead of the sector
    // numbers. p1.cue's lead-out is sector 302, and 302 + 150 = 452 frames, which is 6 s and 2
    // frames, hence 00:06:02. Two rows repeat a command because one row checks only one part of
    // the message.
    const Case cases[] = {
        {{"play", "--image", Disc("bad/bad-msf-1.cue")}, 1, "cannot open the disc image: "},
        {{"play", "--image", Disc("bad/bad-msf-1.cue")}, 1, "bad-msf-1.cue:7: "},
        {{"play", "--image", Disc("libcdio/isofs-m1.cue")},
         3,
         "the chosen tracks hold no audio, only data; 'tunavox toc' shows which tracks hold audio"},
        {{"render", "--image", Disc("libcdio-paranoia/cd-extra.cue"), "2", "--output", "x.wav"}, 3, "hold no audio"},
        {{"play", "--image", Disc("libcdio/p1.cue"), "3"}, 2, "track 3 is not on the disc: it has tracks 1 to 2"},
        {{"play", "--image", Disc("libcdio/p1.cue"), "--from", "00:10:00"},
         2,
         "--from 00:10:00 lies past the disc's end at 00:06:02"},
        {{"play", "--image", Disc("libcdio-paranoia/hidden-track.cue"), "--from", "00:02:00"},
         2,
         "--from 00:02:00 lies before track 1, which starts at 00:04:00: audio before the first track cannot be "
         "played"},
        {{"render", "--image", Disc("cdrdao/data4.toc"), "--to", "00:10:00", "2", "--output", "x.wav"},
         2,
         "--to 00:10:00 ends before track 2 starts, at 01:04:00"},
        {{"play", "--image", Disc("libcdio/cdda_4_5.cue"), "1"}, 2, "track 1 is not on the disc: it has tracks 4 to 5"},
        {{"play", "--drive", "/dev/sr99"},
         1,
         "cannot open /dev/sr99: No such file or directory; the host has no such drive"},
        {{"toc", "--drive", "/dev/sr99"}, 1, "cannot open /dev/sr99"},
        {{"play", "--drive", "/dev/null"}, 1, "'/dev/null' is not a CD drive's device file"},
        {{"toc", "--image", Disc("bad/bad-msf-1.cue")}, 1, "bad-msf-1.cue:7: "},
    };
    for (const Case& c : cases) {
        const ToolResult result = RunTool(c.arguments);
        // EXPECT rather than ASSERT, so one failing row does not keep the later rows from running.
        // The tool's own message is printed with the failure.
        EXPECT_EQ(result.status, c.status) << c.message << "\n" << result.err;
        EXPECT_TRUE(Contains(result.err, c.message));
    }
}

TEST(ToolCommandLine, TocAndInfoOfImagesMadeByOthers) {
    const ToolResult table = RunTool({"toc", "--image", Disc("libcdio-paranoia/cd-extra.cue")});
    EXPECT_EQ(table.status, 0) << table.err;
    // The start stands twice, as MSF and as a sector, and so does the length. Only the start
    // carries the 150 frames of lead: sector 0 shows as 00:02:00, while a length of 152 frames is
    // 2 x 75 + 2 and shows as 00:02:02.
    EXPECT_TRUE(Contains(table.out, "    1  audio  00:02:00          0   00:02:00      150\n"));
    EXPECT_TRUE(Contains(table.out, "    2  data   00:04:00        150   00:02:02      152\n"));

    const ToolResult json = RunTool({"toc", "--image", Disc("libcdio/p1.cue"), "--json"});
    // Stops the test here on failure, since the parser throws on text that is not JSON.
    ASSERT_EQ(json.status, 0) << json.err;
    const auto toc = nlohmann::json::parse(json.out);
    EXPECT_EQ(toc["leadOut"], 302);
    // The size must hold before the tracks are indexed: toc is const, and indexing a const JSON
    // array past its end is undefined.
    ASSERT_EQ(toc["tracks"].size(), 2u);
    // Compares the whole object, so an extra or missing key fails too, though the order of keys
    // does not matter. The numbers chain: 75 + 150 = 225 is where track 2 starts, and 225 + 77 =
    // 302 is the lead-out.
    EXPECT_EQ(toc["tracks"][0], (nlohmann::json{{"number", 1}, {"type", "audio"}, {"start", 75}, {"length", 150}}));
    EXPECT_EQ(toc["tracks"][1], (nlohmann::json{{"number", 2}, {"type", "audio"}, {"start", 225}, {"length", 77}}));

    const ToolResult info = RunTool({"info", "--image", Disc("libcdio/cdda.cue")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("type: +CD/DVD drive \\(5\\), removable medium"))) << info.out;
    // INQUIRY pads its fields with spaces, the vendor to 8 characters and the product to 16. The
    // line break straight after each value is what shows that the padding is gone.
    EXPECT_TRUE(Contains(info.out, "vendor:    TUNAVOX\nproduct:   IMAGE DRIVE\nrevision:  1.0\n"))
        << "without the padding of INQUIRY";
}

// The identities of cdrdao's t3.toc (two 60 s tracks) as worked out apart
// from the tool in the disc identities' suite.
TEST(ToolCommandLine, TocAndInfoShowTheDiscIdentities) {
    const std::string image = Disc("cdrdao/t3.toc");
    const ToolResult table = RunTool({"toc", "--image", image});
    EXPECT_EQ(table.status, 0) << table.err;
    // The CDDB value can be worked out by hand. The tracks start at 2 s and 62 s, whose digits add
    // up to 2 + 6 + 2 = 10 (0a); the disc plays for 120 s (0078) and has 2 tracks (02).
    // AccurateRip's first number is the sum of the starts and the lead-out as sectors: 0 + 4500 +
    // 9000 = 13500, or 34bc.
    EXPECT_TRUE(Contains(table.out,
                         "disc IDs:\n"
                         "  MusicBrainz  qVEUMXOUvWSXN0SyVzWuYCNNBzw-\n"
                         "  CDDB         0a007802\n"
                         "  AccurateRip  dBAR-002-000034bc-00008ca1-0a007802.bin\n"
                         "  CTDB         JCJ1X3bStRW51KoYv.6M_fhzMmQ-\n"))
        << table.out;

    const ToolResult json = RunTool({"toc", "--image", image, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // musicBrainzToc holds the first track, the last track, the lead-out and then each track's
    // start, with 150 added to the sectors: 9000 becomes 9150 and 4500 becomes 4650.
    EXPECT_EQ(nlohmann::json::parse(json.out)["discIds"],
              (nlohmann::json{{"musicBrainz", "qVEUMXOUvWSXN0SyVzWuYCNNBzw-"},
                              {"musicBrainzToc", "1 2 9150 150 4650"},
                              {"cddb", "0a007802"},
                              {"accurateRip", "dBAR-002-000034bc-00008ca1-0a007802.bin"},
                              {"ctdb", "JCJ1X3bStRW51KoYv.6M_fhzMmQ-"}}));

    const ToolResult info = RunTool({"info", "--image", image});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "  CDDB         0a007802\n")) << info.out;
}

// The CD-Text of the example published with libburn, read by the image
// drive from a cdrdao TOC and returned by READ TOC format 5, and its
// catalogue number and ISRCs through READ SUB-CHANNEL.
TEST(ToolCommandLine, TocShowsTheDiscsCdTextAndCodes) {
    const std::string image = Disc("tunavox/joyful-nights.toc");
    const ToolResult table = RunTool({"toc", "--image", image});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_TRUE(Contains(table.out, "album:   Joyful Nights\ntext:    CD-Text, English\n")) << table.out;
    // The performer follows the title in brackets. Sector 600 plus 150 is 750 frames, shown as
    // 00:10:00.
    EXPECT_TRUE(Contains(table.out, "    3  audio  00:10:00        600   00:04:00      300  Mee Owwww (Mia Kitten)\n"))
        << table.out;

    const ToolResult json = RunTool({"toc", "--image", image, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto toc = nlohmann::json::parse(json.out);
    EXPECT_EQ(toc["album"], "Joyful Nights");
    // A disc without an artist of its own still has the key, as an empty string, so a reader need
    // not test for it.
    EXPECT_EQ(toc["artist"], "");
    // The array counts from 0, so index 1 is the second track on the disc.
    EXPECT_EQ(toc["tracks"][1]["title"], "Humpty Dumpty");
    EXPECT_EQ(toc["tracks"][1]["performer"], "Catwalk Beauties");
    EXPECT_EQ(toc["tracks"][1]["isrc"], "XYBLG1100005");
    EXPECT_EQ(toc["catalog"], "1234567890123");
    EXPECT_TRUE(Contains(table.out, "catalog number (MCN): 1234567890123\nISRCs:\n    1  XYBLG1101234\n")) << table.out;

    // A language the disc lacks is no error: the status stays 0, a note says so, and the text
    // comes from another block.
    const ToolResult german = RunTool({"toc", "--image", image, "--language", "German"});
    EXPECT_EQ(german.status, 0) << german.err;
    EXPECT_TRUE(Contains(german.out, "note:    the CD-Text has no block in German\n")) << german.out;
    EXPECT_TRUE(Contains(german.out, "Song of Joy")) << "the block the disc lists first instead";

    const ToolResult none = RunTool({"toc", "--image", Disc("cdrdao/t3.toc")});
    // Both parts must be absent. Joining the two results with || drops their messages, so the
    // output is streamed by hand.
    EXPECT_FALSE(Contains(none.out, "album:") || Contains(none.out, "text:")) << none.out;
}

TEST(ToolCommandLine, TracksGoByTheDiscsOwnNumbers) {
    // cdda_4_5.cue numbers its two tracks 4 and 5.
    const ToolResult table = RunTool({"toc", "--image", Disc("libcdio/cdda_4_5.cue")});
    EXPECT_TRUE(Contains(table.out, "    4  audio  00:02:00          0   00:02:00      150\n"));
    EXPECT_TRUE(Contains(table.out, "    5  audio  00:04:00        150   00:02:02      152\n"));

    // The null output lets the play run without a sound device, and --json makes it report events,
    // one JSON object a line.
    const ToolResult played =
        RunTool({"play", "--image", Disc("libcdio/cdda_4_5.cue"), "5", "--output", "null", "--json"});
    ASSERT_EQ(played.status, 0) << played.err;
    std::istringstream lines(played.out);
    std::set<int> tracks;
    for (std::string line; std::getline(lines, line);) {
        const auto event = nlohmann::json::parse(line);
        // The event is const, so each key read here has to be present: every line needs "event"
        // and "track".
        if (event["event"] == "start") {
            EXPECT_EQ(event["runs"][0]["firstTrack"], 5);
        }
        // Track 0 stands for no track and is left out. The set drops repeats, so many events for
        // one track count once.
        if (event["track"] != 0) tracks.insert(event["track"].get<int>());
    }
    // Fails if track 4 was played as well, and also if no event named a track at all.
    EXPECT_EQ(tracks, std::set<int>{5});
}

TEST(ToolCommandLine, AudioBeforeADataTrackEndsAtItsPregap) {
    // An audio track, then a data track whose 2 s pregap holds data sectors.
    const ToolResult table = RunTool({"toc", "--image", Disc("cdrdao/data3.toc"), "--json"});
    ASSERT_EQ(table.status, 0) << table.err;
    const auto toc = nlohmann::json::parse(table.out);
    // 4500 frames are 60 s at 75 a second. With the 2 s pregap counted in, the length would be
    // 4650.
    EXPECT_EQ(toc["tracks"][0]["length"], 4500) << "the audio, without the data track's pregap";
    // cd-extra.cue's data track has no data pregap: its audio track keeps every frame.
    const ToolResult extra = RunTool({"toc", "--image", Disc("libcdio-paranoia/cd-extra.cue"), "--json"});
    // The opposite case: taking 150 frames off every audio track before a data track would leave
    // this one with a length of 0.
    EXPECT_EQ(nlohmann::json::parse(extra.out)["tracks"][0]["length"], 150);
}

TEST(ToolCommandLine, OptionsMayStandBeforeTheCommand) {
    // The image's path stands before "toc", so the parser has to know that --image takes a value,
    // or it would take the path for the command.
    const ToolResult before = RunTool({"--image", Disc("libcdio/p1.cue"), "--json", "toc"});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(nlohmann::json::parse(before.out)["leadOut"], 302);

    const ToolResult unknown = RunTool({"--foo", "toc"});
    EXPECT_EQ(unknown.status, 2);
    // The prefix "tunavox toc:" shows that the command was found even though an unknown option
    // came before it.
    EXPECT_TRUE(Contains(unknown.err, "tunavox toc: unknown option '--foo'"));

    const ToolResult version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    // The pattern covers the whole output, two lines and nothing else. Digits of the tool's
    // version are left open so that a new release does not break the test, while the library's
    // version must be 52.6 or 52.7 and the build one of the three named.
    EXPECT_TRUE(std::regex_search(version.out, std::regex("^tunavox [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                          "tunavox\\.library 52\\.[67] \\([0-9.]+\\), the "
                                                          "(AmigaOS 4|MorphOS|MorphOS 52\\.6) build\n$")))
        << version.out;
}

}  // namespace
}  // namespace tunavox::tool
