// `tunavox play --json` and `tunavox render` through the library, as a
// script would use them: the JSON events read back with a JSON parser, and
// rendered tracks compared with what cd-paranoia reads from the same images.
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace tunavox::tool {
namespace {

const std::string kMkdisc = kMkdiscPath;

// A line that is not JSON, an empty one included, makes parse throw, which fails the test. Empty
// text gives an empty vector.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(ToolPlayback, JsonEventsFollowTheTracksOfTheTableOfContents) {
    ScratchFolder folder;
    const std::string disc = (folder.Path() / "disc.cue").string();
    // Tracks 1, 3 and 4 are audio of 150 frames each; track 2 is 75 frames of data, to be skipped.
    ASSERT_EQ(RunProgram({kMkdisc, disc, "tune=1,2s", "mode1,1s", "tune=2,2s", "tune=3,2s"}).status, 0);
    const ToolResult listed = RunTool({"toc", "--image", disc, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto toc = nlohmann::json::parse(listed.out);

    const ToolResult played = RunTool({"play", "--image", disc, "--json", "--output", "null"});
    ASSERT_EQ(played.status, 0) << played.err;
    const auto lines = JsonLines(played.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front()["event"], "start");
    EXPECT_EQ(lines.front()["skippedDataTracks"], nlohmann::json::array({2}));
    EXPECT_EQ(lines.back()["event"], "end");
    EXPECT_EQ(lines.back()["quit"], false);
    // Counted in CD frames, 75 a second: three tracks of 2 s make 450, and the data track's second
    // is not among them.
    EXPECT_EQ(lines.back()["played"], 6 * 75);

    std::vector<unsigned> tracks;
    // Shared by status and track events, so positions may repeat but not go back across both kinds
    // of line.
    std::uint32_t lastPosition = 0;
    for (const auto& line : lines) {
        if (line["event"] == "status") {
            EXPECT_GE(line["discPosition"].get<std::uint32_t>(), lastPosition) << line;
            lastPosition = line["discPosition"];
        }
        if (line["event"] != "track") continue;
        const unsigned track = line["eventTrack"];
        tracks.push_back(track);
        // The array holds the data track too, so a track's number less one is its index: track 3
        // is tracks[2].
        const std::uint32_t start = toc["tracks"][track - 1]["start"];
        const std::uint32_t length = toc["tracks"][track - 1]["length"];
        EXPECT_EQ(line["trackStart"], start) << line;
        // Seen at a poll soon after the player crossed into the track.
        const std::uint32_t frame = line["frame"];
        // The event may come some frames late, so any frame of the track will do, up to but not
        // including start + length.
        EXPECT_GE(frame, start) << line;
        EXPECT_LT(frame, start + length) << line;
        EXPECT_GE(frame, lastPosition) << line;
        lastPosition = frame;
    }
    // The exact list also shows that each audio track is announced once and the data track not at
    // all.
    EXPECT_EQ(tracks, (std::vector<unsigned>{1, 3, 4}));
}

// The tracks of an image as cd-paranoia writes them: trackNN.cdda.wav.
std::vector<std::filesystem::path> ParanoiaTracks(const std::string& image, const std::filesystem::path& folder) {
    // cd-paranoia's -B writes a file a track into the current directory, hence the cd, and -Z
    // turns its error correction off. The single quotes hold only while neither path has one in
    // it.
    const std::string command = "cd '" + folder.string() + "' && cd-paranoia -d '" + image + "' -Z -B >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::filesystem::path> tracks;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // track00 is the audio before track 1. It is left out so that the list pairs one to one
        // with the audio tracks of the table of contents.
        if (name.starts_with("track") && name.ends_with(".cdda.wav") && name != "track00.cdda.wav")
            tracks.push_back(entry.path());
    }
    // Directory order is unspecified; two-digit numbers make name order track order.
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}

// Skips the 44-byte header. Input shorter than that gives an empty string, where substr alone
// would throw.
std::string WavData(const std::string& bytes) { return bytes.size() < 44 ? std::string() : bytes.substr(44); }

TEST(ToolPlayback, RenderOfEveryAudioTrackMatchesCdParanoia) {
    const char* const images[] = {"libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "libcdio/p1.cue",
                                  "libcdio-paranoia/cd-extra.cue", "libcdio-paranoia/hidden-track.cue"};
    for (const char* name : images) {
        SCOPED_TRACE(name);
        const std::string image = Disc(name);
        ScratchFolder folder;
        const auto expected = ParanoiaTracks(image, folder.Path());
        const ToolResult listed = RunTool({"toc", "--image", image, "--json"});
        ASSERT_EQ(listed.status, 0) << listed.err;
        const auto toc = nlohmann::json::parse(listed.out);
        std::vector<unsigned> audio;
        for (const auto& track : toc["tracks"]) {
            if (track["type"] == "audio") audio.push_back(track["number"]);
        }
        // The two lists are paired by index from here on, so unequal lengths must end the test
        // before expected[i] is read.
        ASSERT_EQ(audio.size(), expected.size());
        for (std::size_t i = 0; i < audio.size(); ++i) {
            const std::string wav =
                (folder.Path() / std::string("render").append(std::to_string(audio[i])).append(".wav")).string();
            const ToolResult rendered =
                RunTool({"render", "--image", image, std::to_string(audio[i]), "--output", wav});
            ASSERT_EQ(rendered.status, 0) << rendered.err;
            EXPECT_TRUE(std::regex_search(
                rendered.out,
                std::regex("^Wrote .*: \\d+:\\d\\d of audio, track \\d+ of image .* at [0-9.]+x real time\n"
                           "Track +\\d+  LBA .*\nAccurateRip: not asked .*\n$")))
                << rendered.out;
            const std::string ours = ReadWhole(wav);
            const std::string theirs = ReadWhole(expected[i]);
            // The headers are left out of the comparison of bytes but not of the sizes. Comparing
            // inside EXPECT_TRUE keeps a mismatch from printing whole tracks.
            EXPECT_EQ(ours.size(), theirs.size()) << wav;
            EXPECT_TRUE(WavData(ours) == WavData(theirs)) << wav << " differs from " << expected[i];
        }
    }
}

TEST(ToolPlayback, RenderPlaysSeveralRunsIntoOneGaplessFile) {
    ScratchFolder folder;
    const std::string disc = (folder.Path() / "disc.cue").string();
    ASSERT_EQ(RunProgram({kMkdisc, disc, "tagged,3s", "tagged,2s", "mode1,1s", "tagged,2s"}).status, 0);
    const std::string wav = (folder.Path() / "all.wav").string();
    const ToolResult rendered = RunTool({"render", "--image", disc, "--output", wav});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    // 3 s, 2 s and 2 s of audio; tracks 1 and 2 form one run and track 4 another.
    EXPECT_TRUE(std::regex_search(rendered.out, std::regex("0:07 of audio, tracks 1-2, 4 of image"))) << rendered.out;
    // The data track is left out; the audio around it is the image's, frame for frame.
    const std::string bin = ReadWhole(folder.Path() / "disc.bin");
    const std::size_t frame = 2352;
    // Frames 0-374 are tracks 1 and 2, 375-449 the data track, 450-599 track 4. Data sectors fill
    // 2352 bytes in the image as well, so one frame size serves for every offset.
    EXPECT_TRUE(WavData(ReadWhole(wav)) == bin.substr(0, 375 * frame) + bin.substr(450 * frame, 150 * frame));
}

TEST(ToolPlayback, AudioBeforeADataTrackIsRenderedAndPlayedWhole) {
    // An audio track of 60 s of silence before a data track (data3), and between two (data4); each data
    // track has a 2 s pregap of data sectors, which are not audio.
    for (const auto& [name, track] : {std::pair{"cdrdao/data3.toc", "1"}, std::pair{"cdrdao/data4.toc", "2"}}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string wav = (folder.Path() / "track.wav").string();
        const ToolResult rendered = RunTool({"render", "--image", Disc(name), track, "--output", wav});
        EXPECT_EQ(rendered.status, 0) << rendered.err;
        // 60 s at 75 frames a second is 4500 frames, and silence is zero bytes throughout.
        EXPECT_TRUE(WavData(ReadWhole(wav)) == std::string(4500 * 2352, '\0'));

        const std::string heard = (folder.Path() / "heard.wav").string();
        const ToolResult played =
            RunTool({"play", "--image", Disc(name), track, "--json", "--output", "wav:" + heard + ",fast"});
        EXPECT_EQ(played.status, 0) << played.err;
        const auto end = JsonLines(played.out).back();
        EXPECT_EQ(end["stoppedShort"], false);
        // The 150 frames of pregap would make it 4650 if they were counted.
        EXPECT_EQ(end["played"], 4500);
        EXPECT_EQ(ReadWhole(heard).size(), 44 + 4500 * 2352);
    }
}

TEST(ToolPlayback, ASoundOutputThatDoesNotOpenIsNamed) {
    const ToolResult played =
        RunTool({"play", "--image", Disc("libcdio/cdda.cue"), "--output", "wav:/nonexistent/x.wav"});
    EXPECT_EQ(played.status, 4);
    EXPECT_NE(played.err.find("the sound output 'wav:/nonexistent/x.wav' did not open: cannot create the WAV file "
                              "/nonexistent/x.wav"),
              std::string::npos)
        << played.err;
    EXPECT_NE(played.err.find("choose another with --output"), std::string::npos) << played.err;
}

}  // namespace
}  // namespace tunavox::tool
