// `tunavox render` into FLAC and into one file a track, as a person runs it:
// files that flac accepts and decodes to exactly the samples of the WAV
// render, tags and cue sheets as written, the names patterns give, the
// refusals, and what a read error or a full disk leaves behind.
#include "ToolChecks.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace tunavox::tool {
namespace {

const std::string kMkdisc = kMkdiscPath;
constexpr std::size_t kWavHeaderBytes = 44;
constexpr std::size_t kFrameBytes = 2352;  // one CD frame of 16-bit stereo

// For commands that go through sh: spaces in a name stay in one argument. The text must have no
// single quote in it, as that would end the quoting.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// A command's standard output; fails the test when it fails.
std::string Output(const std::string& command) {
    const ToolResult result = RunProgram({"sh", "-c", command});
    EXPECT_EQ(result.status, 0) << command << "\n" << result.err;
    return result.out;
}

// What `flac -d` makes of the file: its samples as raw little-endian bytes.
std::string Decoded(const std::filesystem::path& flac) {
    // Raw output has no header, so the bytes can be compared with a WAV file's data as they are;
    // the byte order and sign given are those of 16-bit WAV samples.
    return Output("flac -s -d -c --force-raw-format --endian=little --sign=signed " + Quote(flac.string()));
}

// flac -t decodes the whole file and checks it without writing anything. No shell is involved, so
// the path needs no quoting.
bool FlacAccepts(const std::filesystem::path& flac) {
    return RunProgram({"flac", "-s", "-t", flac.string()}).status == 0;
}

// A disc of the tagged signal with CD-Text, a catalog number and an ISRC.
std::string MakeDisc(const std::filesystem::path& folder, const std::vector<std::string>& tracks,
                     const std::vector<std::string>& options = {}) {
    const std::string disc = (folder / "disc.cue").string();
    std::vector<std::string> command{kMkdisc};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(disc);
    command.insert(command.end(), tracks.begin(), tracks.end());
    const ToolResult made = RunProgram(command);
    EXPECT_EQ(made.status, 0) << made.err;
    return disc;
}

// Three tracks that name files in three ways: a title with a slash gives Opening-Theme, one with a
// leading dot gives Dot, and none at all gives Track 03. Only track 1 has a performer of its own;
// the others fall back to The Band. The audio is 3 + 2 + 2 = 7 s.
std::string MakeTitledDisc(const std::filesystem::path& folder) {
    return MakeDisc(
        folder,
        {"tagged,3s,title=Opening/Theme,isrc=GBAYE0000351,performer=Guest", "tagged,2s,title=.Dot", "tagged,2s"},
        {"--catalog", "0724354526329", "--title", "An Album", "--performer", "The Band"});
}

// Paths relative to the folder, subfolders included, in byte order. Directories are not listed, so
// an empty one goes unseen, and a folder that does not exist makes the iterator throw.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The folder's FLAC files, decoded one after another in name order.
std::string DecodedTracks(const std::filesystem::path& folder) {
    // Name order is track order only because the default names begin with a two-digit number. The
    // CUE sheet and the log are passed over.
    std::string samples;
    for (const std::string& name : FilesIn(folder)) {
        if (name.ends_with(".flac")) samples += Decoded(folder / name);
    }
    return samples;
}

// Track files and a whole-disc file both decode to exactly what the WAV
// render holds, whatever the compression level.
TEST(ToolRender, FlacFilesDecodeToTheSamplesOfTheWavRender) {
    ScratchFolder folder;
    const std::string disc = MakeTitledDisc(folder.Path());
    const std::string wav = (folder.Path() / "disc.wav").string();
    ASSERT_EQ(RunTool({"render", "--image", disc, "--output", wav}).status, 0);
    const std::string samples = ReadWhole(wav).substr(kWavHeaderBytes);
    // 525 frames of 2352 bytes, 1,234,800 in all. A fixed size keeps an empty render from matching
    // empty track files below.
    ASSERT_EQ(samples.size(), 7 * 75 * kFrameBytes);
    for (const char* level : {"0", "5", "8"}) {
        SCOPED_TRACE(level);
        // Each level gets a folder and a file name of its own, since a render without --overwrite
        // refuses to replace files that exist.
        const std::filesystem::path tracks = folder.Path() / ("tracks" + std::string(level));
        // The trailing slash asks for a folder with a file a track; a path ending in .flac, as
        // further down, asks for one file.
        const ToolResult split =
            RunTool({"render", "--image", disc, "--output", tracks.string() + "/", "--compression", level});
        ASSERT_EQ(split.status, 0) << split.err;
        for (const std::string& name : FilesIn(tracks)) {
            if (name.ends_with(".flac")) {
                EXPECT_TRUE(FlacAccepts(tracks / name)) << name;
            }
        }
        // Joined end to end, the tracks must give the WAV data back, so a sample lost or padded at
        // a cut between tracks shows here.
        EXPECT_TRUE(DecodedTracks(tracks) == samples) << "the track files differ from the WAV render";
        const std::filesystem::path whole = folder.Path() / ("whole" + std::string(level) + ".flac");
        const ToolResult one = RunTool({"render", "--image", disc, "--output", whole.string(), "--compression", level});
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_TRUE(FlacAccepts(whole));
        EXPECT_TRUE(Decoded(whole) == samples) << "the whole-disc file differs from the WAV render";
    }
}

// The reference images, cut into tracks in their own ways (a data track
// first or last, audio hidden before track 1, catalog and ISRCs): the track
// files together hold exactly the WAV render of the disc's audio.
TEST(ToolRender, ReferenceImagesRenderIntoTrackFilesOfTheirAudio) {
    for (const char* name : {"codes/codes.cue", "libcdio/cdda_4_5.cue", "libcdio-paranoia/cd-extra.cue",
                             "libcdio-paranoia/hidden-track.cue", "tunavox/joyful-nights.toc"}) {
        SCOPED_TRACE(name);
        const std::string image = Disc(name);
        ScratchFolder folder;
        const std::string wav = (folder.Path() / "disc.wav").string();
        ASSERT_EQ(RunTool({"render", "--image", image, "--output", wav}).status, 0);
        const std::filesystem::path tracks = folder.Path() / "tracks";
        const ToolResult split = RunTool({"render", "--image", image, "--output", tracks.string() + "/"});
        ASSERT_EQ(split.status, 0) << split.err;
        for (const std::string& file : FilesIn(tracks)) {
            if (file.ends_with(".flac")) {
                EXPECT_TRUE(FlacAccepts(tracks / file)) << file;
            }
        }
        EXPECT_TRUE(DecodedTracks(tracks) == ReadWhole(wav).substr(kWavHeaderBytes));
    }
    ScratchFolder folder;
    const std::filesystem::path tracks = folder.Path() / "tracks";
    ASSERT_EQ(RunTool({"render", "--image", Disc("codes/codes.cue"), "--output", tracks.string() + "/"}).status, 0);
    const std::string sheet = ReadWhole(tracks / "disc.cue");
    EXPECT_TRUE(Contains(sheet, "CATALOG 0075678127724\n"));
    // Both lines are matched together, so the ISRC is known to stand under track 3.
    EXPECT_TRUE(Contains(sheet, "  TRACK 03 AUDIO\n    ISRC XYBLG1101234\n"));
    EXPECT_TRUE(Contains(Output("metaflac --export-tags-to=- " + Quote((tracks / "01 Track 01.flac").string())),
                         "ISRC=GBAFL0700213\n"));
}

TEST(ToolRender, TrackFilesCarryTheDiscsTagsAndTheWholeFileItsCueSheet) {
    ScratchFolder folder;
    const std::string disc = MakeTitledDisc(folder.Path());
    const std::filesystem::path tracks = folder.Path() / "tracks";
    ASSERT_EQ(RunTool({"render", "--image", disc, "--output", tracks.string() + "/"}).status, 0);
    // The slash becomes a dash in the file name only; the TITLE tag below keeps it.
    const std::string first =
        Output("metaflac --export-tags-to=- " + Quote((tracks / "01 Opening-Theme.flac").string()));
    // Tags that end in a line break are matched to the end of their value, so TRACKNUMBER=1 cannot
    // be met by 10. The two disc IDs end at the equals sign: only their presence is checked.
    for (const char* tag :
         {"TITLE=Opening/Theme\n", "ARTIST=Guest\n", "ALBUM=An Album\n", "ALBUMARTIST=The Band\n", "TRACKNUMBER=1\n",
          "TRACKTOTAL=3\n", "ISRC=GBAYE0000351\n", "BARCODE=0724354526329\n", "MUSICBRAINZ_DISCID=", "CDDB_DISCID="}) {
        EXPECT_TRUE(Contains(first, tag));
    }
    // Track 3 has no title and no ISRC. The file name is filled in from the number, but no tag is
    // made up.
    const std::string third = Output("metaflac --export-tags-to=- " + Quote((tracks / "03 Track 03.flac").string()));
    EXPECT_TRUE(Contains(third, "TRACKNUMBER=3\n"));
    EXPECT_FALSE(Contains(third, "TITLE="));
    EXPECT_FALSE(Contains(third, "ISRC="));

    const std::filesystem::path whole = folder.Path() / "whole.flac";
    ASSERT_EQ(RunTool({"render", "--image", disc, "--output", whole.string()}).status, 0);
    const std::string block = Output("metaflac --list --block-type=CUESHEET " + Quote(whole.string()));
    EXPECT_TRUE(Contains(block, "media catalog number: 0724354526329"));
    EXPECT_TRUE(Contains(block, "is CD: true"));
    // Three tracks and the lead-out, which a FLAC cue sheet counts as a track.
    EXPECT_TRUE(Contains(block, "number of tracks: 4"));
    EXPECT_TRUE(Contains(block, "offset: 132300"));  // track 2, after 3 s
    EXPECT_TRUE(Contains(block, "ISRC: GBAYE0000351"));
    const std::string exported = Output("metaflac --export-cuesheet-to=- " + Quote(whole.string()));
    // 170 is the number FLAC gives the lead-out of a CD, and 308700 is 7 s at 44100 samples a
    // second.
    EXPECT_TRUE(Contains(exported, "REM FLAC__lead-out 170 308700"));
    EXPECT_TRUE(Contains(Output("metaflac --export-tags-to=- " + Quote(whole.string())), "ALBUM=An Album\n"));
}

// The CUE sheet beside the files names each file written, in order.
TEST(ToolRender, TheCueSheetBesideTheFilesNamesThem) {
    ScratchFolder folder;
    const std::string disc = MakeTitledDisc(folder.Path());
    const std::filesystem::path tracks = folder.Path() / "tracks";
    ASSERT_EQ(RunTool({"render", "--image", disc, "--output", tracks.string() + "/"}).status, 0);
    // The sheet is compared whole. Its two disc IDs are taken from track 2's tags, with the tag's
    // name and the line break cut away, so sheet and tags must agree. FILE lines carry the cleaned
    // names and TITLE lines the disc's own text; PERFORMER appears under a track only where it has
    // its own; each INDEX is 00:00:00 as every track starts its own file.
    EXPECT_EQ(
        ReadWhole(tracks / "An Album.cue"),
        "REM DISCID " +
            std::regex_replace(Output("metaflac --show-tag=CDDB_DISCID " + Quote((tracks / "02 Dot.flac").string())),
                               std::regex("CDDB_DISCID=|\n"), "") +
            "\n"
            "REM MUSICBRAINZ_DISCID " +
            std::regex_replace(
                Output("metaflac --show-tag=MUSICBRAINZ_DISCID " + Quote((tracks / "02 Dot.flac").string())),
                std::regex("MUSICBRAINZ_DISCID=|\n"), "") +
            "\n"
            "CATALOG 0724354526329\n"
            "PERFORMER \"The Band\"\n"
            "TITLE \"An Album\"\n"
            "FILE \"01 Opening-Theme.flac\" WAVE\n"
            "  TRACK 01 AUDIO\n"
            "    TITLE \"Opening/Theme\"\n"
            "    PERFORMER \"Guest\"\n"
            "    ISRC GBAYE0000351\n"
            "    INDEX 01 00:00:00\n"
            "FILE \"02 Dot.flac\" WAVE\n"
            "  TRACK 02 AUDIO\n"
            "    TITLE \".Dot\"\n"
            "    INDEX 01 00:00:00\n"
            "FILE \"03 Track 03.flac\" WAVE\n"
            "  TRACK 03 AUDIO\n"
            "    INDEX 01 00:00:00\n");
}

// What --output names, and the files that come of it.
TEST(ToolRender, OutputNamesTheFilesATrack) {
    struct Case {
        std::vector<std::string> output;  // relative to the scratch folder
        std::vector<std::string> files;
    };
    // Without a width, {number} gives 1; with :03 it gives 001. {artist} is the track's performer,
    // or the disc's where it has none. A slash in a pattern makes a subfolder, while the sheet and
    // the log stay in the folder above it. --split puts the number into the name: disc.flac
    // becomes disc 01.flac. The lists are in byte order, so An Album.log comes before An
    // Album/001.flac, as a dot sorts before a slash.
    const Case cases[] = {
        {{"out/"},
         {"out/01 Opening-Theme.flac", "out/02 Dot.flac", "out/03 Track 03.flac", "out/An Album.cue",
          "out/An Album.log"}},
        {{"out/{number} - {artist} - {title}.wav"},
         {"out/1 - Guest - Opening-Theme.wav", "out/2 - The Band - Dot.wav", "out/3 - The Band - Track 03.wav",
          "out/An Album.cue", "out/An Album.log"}},
        {{"out/{album}/{number:03}.flac"},
         {"out/An Album.cue", "out/An Album.log", "out/An Album/001.flac", "out/An Album/002.flac",
          "out/An Album/003.flac"}},
        {{"out/disc.flac", "--split"},
         {"out/An Album.cue", "out/An Album.log", "out/disc 01.flac", "out/disc 02.flac", "out/disc 03.flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.front());
        ScratchFolder folder;
        const std::string disc = MakeTitledDisc(folder.Path());
        std::filesystem::create_directory(folder.Path() / "out");
        std::vector<std::string> command{"render", "--image", disc, "--output", (folder.Path() / c.output[0]).string()};
        command.insert(command.end(), c.output.begin() + 1, c.output.end());
        const ToolResult rendered = RunTool(command);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        std::vector<std::string> files = FilesIn(folder.Path() / "out");
        for (std::string& file : files) file = "out/" + file;
        EXPECT_EQ(files, c.files);
        EXPECT_TRUE(Contains(rendered.out, "Track  Length  Status       File\n"));
        EXPECT_TRUE(std::regex_search(rendered.out, std::regex("\n    3    0:02  whole        .*out/")))
            << rendered.out;
    }
}

// Patterns that would write outside the folder, or over a file, are refused
// before anything plays; --overwrite replaces the files.
TEST(ToolRender, PatternsThatLeaveTheFolderOrMeetAFileAreRefused) {
    struct Case {
        std::string pattern;
        std::string message;
    };
    // From out, the first pattern goes into a folder 1 and two levels up, ending beside the disc
    // image. In the second, the title's slash does not count as a level, so three steps up end
    // above the scratch folder. {album} is the same for all three tracks. The last one meets the
    // file put there beforehand, as track 1 becomes 01 Opening-Theme.flac.
    const Case cases[] = {
        {"{number}/../../{number}.flac", "leads out of the folder"},
        {"{title}/../../../x {number}.flac", "leads out of the folder"},
        {"{album}.flac", "gives two tracks the name"},
        {"{number} {year}.flac", "the name pattern has {year}; it knows {number}"},
        {"{number} {title}.mp3", "ends in neither .flac nor .wav"},
        {"{number:02} {title}.flac", "01 Opening-Theme.flac is there already; give --overwrite to replace it"},
    };
    ScratchFolder folder;
    const std::string disc = MakeTitledDisc(folder.Path());
    const std::filesystem::path out = folder.Path() / "out";
    std::filesystem::create_directory(out);
    { std::ofstream(out / "01 Opening-Theme.flac") << "mine"; }
    // The cases share one folder: a refused render leaves nothing behind, so each one starts from
    // the same files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const ToolResult refused = RunTool({"render", "--image", disc, "--output", (out / c.pattern).string()});
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(Contains(refused.err, c.message));
        EXPECT_EQ(FilesIn(folder.Path() / "out"), std::vector<std::string>{"01 Opening-Theme.flac"});
        // Looks at the folder above too, where a pattern that climbs out of it could have written.
        EXPECT_EQ(FilesIn(folder.Path()),
                  (std::vector<std::string>{"disc.bin", "disc.cue", "out/01 Opening-Theme.flac"}));
    }
    const ToolResult overwritten =
        RunTool({"render", "--image", disc, "--output", (out / "{number:02} {title}.flac").string(), "--overwrite"});
    EXPECT_EQ(overwritten.status, 0) << overwritten.err;
    // The file held the text mine before, which is no FLAC file, so passing this means it was
    // replaced.
    EXPECT_TRUE(FlacAccepts(out / "01 Opening-Theme.flac"));
    const ToolResult splitStream = RunTool({"render", "--image", disc, "--output", "-", "--split"});
    EXPECT_EQ(splitStream.status, 2);
    EXPECT_TRUE(Contains(splitStream.err, "--split writes files"));
    const ToolResult wholeRefused =
        RunTool({"render", "--image", disc, "--output", (out / "01 Opening-Theme.flac").string()});
    EXPECT_EQ(wholeRefused.status, 2);
    EXPECT_TRUE(Contains(wholeRefused.err, "is there already; give --overwrite"));
    // disc.flac beside the image would write its CUE sheet over the image's.
    const std::string sheet = ReadWhole(disc);
    const ToolResult besideImage =
        RunTool({"render", "--image", disc, "--output", (folder.Path() / "disc.flac").string()});
    EXPECT_EQ(besideImage.status, 2);
    // disc.flac does not exist; the refusal is about its sheet, which takes the file's name and so
    // would be the image's disc.cue.
    EXPECT_TRUE(Contains(besideImage.err, disc + " is there already; give --overwrite to replace it"));
    EXPECT_EQ(ReadWhole(disc), sheet);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "disc.flac"));
}

// A read error in track 5 of 10: tracks 1-4 whole, track 5's file kept
// with the audio before the error under a name marked incomplete, tracks
// 6-10 rendered, and a status that says the render is not whole.
TEST(ToolRender, AReadErrorLeavesItsTrackIncompleteAndTheRestWhole) {
    ScratchFolder folder;
    const std::string disc = MakeDisc(folder.Path(), std::vector<std::string>(10, "tagged,1s"));
    const std::string bin = ReadWhole(folder.Path() / "disc.bin");
    const std::filesystem::path out = folder.Path() / "out";
    // Frame 330 counted from 0: tracks 1 to 4 take frames 0-299 and track 5 takes 300-374.
    constexpr std::size_t kBadFrame = 4 * 75 + 30;  // 30 frames into track 5
    const ToolResult rendered = RunProgram({"env", "TUNAVOX_FAIL_READ_AT=" + std::to_string(kBadFrame), kToolPath,
                                            "render", "--image", disc, "--output", out.string() + "/"});
    // 5 tells a render with a gap in it from one that an output error ended, which gives 4.
    EXPECT_EQ(rendered.status, 5) << rendered.err;
    EXPECT_TRUE(Contains(rendered.err, "track 5"));
    EXPECT_TRUE(Contains(rendered.out, "    5    0:01  incomplete   "));
    std::vector<std::string> expected;
    for (unsigned track = 1; track <= 10; ++track) {
        char name[64];
        std::snprintf(name, sizeof name, track == 5 ? "%02u Track %02u (incomplete).flac" : "%02u Track %02u.flac",
                      track, track);
        expected.push_back(name);
        const std::string samples = Decoded(out / name);
        // Track 5 starts at frame 300, byte 705,600, and keeps 30 frames, 70,560 bytes. Track 6 is
        // compared from frame 375 at full length, so the error must not shift what follows.
        const std::size_t start = (track - 1) * 75 * kFrameBytes;
        const std::size_t length = track == 5 ? 30 * kFrameBytes : 75 * kFrameBytes;
        EXPECT_TRUE(samples == bin.substr(start, length)) << name << ": " << samples.size() << " bytes";
    }
    expected.push_back("disc.cue");
    std::sort(expected.begin(), expected.end());
    // The list is exact, so track 5 must not also be there under its unmarked name.
    EXPECT_EQ(FilesIn(out), expected);
    EXPECT_TRUE(Contains(ReadWhole(out / "disc.cue"), "FILE \"05 Track 05 (incomplete).flac\" WAVE\n  TRACK 05"));
}

// The disk fills up while a track is written: the render ends with the
// file's error and the sound-output status, and the file keeps its mark.
TEST(ToolRender, ADiskThatFillsUpMidTrackEndsTheRenderWithItsError) {
    ScratchFolder folder;
    // Track 2 is long enough to hold the failing write with room on both sides: 6 s is 264,600
    // samples, or 65 writes of 4096, after track 1's dozen.
    const std::string disc = MakeDisc(folder.Path(), {"tagged,1s", "tagged,6s", "tagged,1s"});
    const std::filesystem::path out = folder.Path() / "out";
    // A write is a FLAC frame of 4096 samples: track 1 takes a dozen, the
    // fortieth is in track 2.
    const ToolResult rendered = RunProgram(
        {"env", "TUNAVOX_FAIL_WAV_WRITE=40", kToolPath, "render", "--image", disc, "--output", out.string() + "/"});
    EXPECT_EQ(rendered.status, 4) << rendered.err;
    // The message uses the name the file would have had when whole; on the disk it still has the
    // marked one, as the list below shows.
    EXPECT_TRUE(Contains(rendered.err, "tunavox render: cannot write to the FLAC file " +
                                           (out / "02 Track 02.flac").string() + ": No space left on device; "));
    // Unlike after a read error, the render stops: there is no file for track 3. The sheet is
    // written all the same.
    EXPECT_EQ(FilesIn(out),
              (std::vector<std::string>{"01 Track 01.flac", "02 Track 02 (incomplete).flac", "disc.cue"}));
    EXPECT_TRUE(FlacAccepts(out / "01 Track 01.flac"));
}

TEST(ToolRender, ADiscWithoutAudioWritesNothing) {
    ScratchFolder folder;
    const std::string disc = MakeDisc(folder.Path(), {"mode1,3s"});
    const std::filesystem::path out = folder.Path() / "out";
    // out is not made beforehand, so the last check also shows that the tool did not create the
    // folder.
    const ToolResult rendered = RunTool({"render", "--image", disc, "--output", out.string() + "/"});
    EXPECT_EQ(rendered.status, 3) << rendered.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace tunavox::tool
