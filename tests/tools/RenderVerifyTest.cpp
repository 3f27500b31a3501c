// render's checksums, its read offset and its --verify as a person meets
// them: a disc made of the published sample file (whose AccurateRip values
// are known at every place on a disc), AccurateRip played by a server the
// suite starts on 127.0.0.1, and cd-paranoia -O as the peer for the offset.
#include "LoopbackHttpServer.h"
#include "ToolChecks.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <regex>

namespace tunavox::tool {
namespace {

std::string SampleWav() {
    return std::string(std::getenv("TUNAVOX_SOURCE_DIR")) + "/tests/tools/accuraterip/sample.wav";
}

// Three copies of sample.wav: the first, a middle and the last track.
const std::string& ThreeSamples() {
    static const ScratchFolder folder;
    static const std::string cue = [] {
        const std::string path = (folder.Path() / "samples.cue").string();
        const std::string track = "wav=" + SampleWav();
        EXPECT_EQ(RunProgram({kMkdiscPath, path, track, track, track}).status, 0);
        return path;
    }();
    return cue;
}

// The disc's published values: v1 and v2 of sample.wav as first, middle and last track.
constexpr std::uint32_t kV1[] = {0x9d6c90ec, 0x3c8dd1d2, 0x9360d25a};
constexpr std::uint32_t kV2[] = {0xb775893e, 0x56bba272, 0xaa2de02d};
constexpr char kReplyPath[] = "/accuraterip/2/c/1/dBAR-003-000001c2-000005dd-09000303.bin";

// A reply as AccurateRip's server gives it, for this disc: records of a
// confidence and a CRC for each track.
std::string Reply(const std::vector<std::pair<unsigned, std::vector<std::uint32_t>>>& records) {
    std::string body;
    const auto put = [&body](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) body += char(value >> (8 * i));
    };
    for (const auto& [confidence, crcs] : records) {
        body += char(3);
        put(0x000001c2);
        put(0x000005dd);
        put(0x09000303);
        for (const std::uint32_t crc : crcs) {
            body += char(confidence);
            put(crc);
            put(0);
        }
    }
    return body;
}

std::vector<std::uint32_t> Crcs(const std::uint32_t (&values)[3]) { return {values[0], values[1], values[2]}; }

// A folder for the case's output, settings and cache.
struct Home {
    ScratchFolder folder;
    ScopedVariable cache{"XDG_CACHE_HOME", (folder.Path() / "cache").string()};
    ScopedVariable config{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    std::string Wav() const { return (folder.Path() / "disc.wav").string(); }
    std::string Log() const { return ReadWhole(folder.Path() / "disc.log"); }
    std::filesystem::path Settings() const { return folder.Path() / "config" / "tunavox" / "settings"; }
};

std::string AccurateRipRoot(const LoopbackHttpServer& server) {
    return std::regex_replace(server.Url(), std::regex("/ws/2$"), "/accuraterip");
}

TEST(RenderChecksums, PrintsAndLogsThePublishedValuesOfEveryTrack) {
    Home home;
    const ToolResult rendered = RunTool({"render", "--image", ThreeSamples(), "--output", home.Wav()});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const std::string log = home.Log();
    for (const std::string& text : {rendered.out, log}) {
        EXPECT_NE(text.find("Track  1  LBA      0-    74  AccurateRip v1 9d6c90ec v2 b775893e  CRC32 8ce80129  "
                            "skip-zero 2d5000dc\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Track  2  LBA     75-   149  AccurateRip v1 3c8dd1d2 v2 56bba272"), std::string::npos);
        EXPECT_NE(text.find("Track  3  LBA    150-   224  AccurateRip v1 9360d25a v2 aa2de02d"), std::string::npos);
        EXPECT_NE(text.find("AccurateRip: not asked"), std::string::npos);
    }
    EXPECT_NE(log.find("Drive: image " + ThreeSamples() + " (TUNAVOX IMAGE DRIVE)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Read offset: unknown (none applied)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("AccurateRip ID: dBAR-003-000001c2-000005dd-09000303.bin\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CDDB ID: 09000303\n"), std::string::npos) << log;
}

struct VerifyCase {
    const char* name;
    HttpReply reply;
    bool serverGone;
    int status;
    std::vector<const char*> lines;  // regular expressions, each matching one line of the output
};

std::ostream& operator<<(std::ostream& out, const VerifyCase& c) { return out << c.name; }

class RenderVerify : public testing::TestWithParam<VerifyCase> {};

TEST_P(RenderVerify, SaysTheVerdictAndExitsWithItsStatus) {
    const VerifyCase& c = GetParam();
    Home home;
    std::optional<LoopbackHttpServer> server(std::in_place, [&c](const HttpRequest&) { return c.reply; });
    const std::string root = AccurateRipRoot(*server);
    if (c.serverGone) server.reset();
    const ToolResult rendered =
        RunTool({"render", "--image", ThreeSamples(), "--output", home.Wav(), "--verify", "--accuraterip", root});
    EXPECT_EQ(rendered.status, c.status) << rendered.out << rendered.err;
    for (const char* line : c.lines) {
        EXPECT_TRUE(std::regex_search(rendered.out, std::regex(std::string("(^|\n)") + line + "\n"))) << line << "\n"
                                                                                                      << rendered.out;
        EXPECT_TRUE(std::regex_search(home.Log(), std::regex(std::string("(^|\n)") + line + "\n"))) << line;
    }
    if (!server) return;
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, kReplyPath);
    EXPECT_TRUE(requests[0].headers.at("user-agent").starts_with("tunavox/"));
}

INSTANTIATE_TEST_SUITE_P(
    RecordedReplies, RenderVerify,
    testing::Values(
        VerifyCase{"match",
                   {200, Reply({{3, Crcs(kV1)}, {8, Crcs(kV2)}})},
                   false,
                   0,
                   {"Track  1  .* accurate \\(confidence 8, v2\\)", "Track  2  .* accurate \\(confidence 8, v2\\)",
                    "Track  3  .* accurate \\(confidence 8, v2\\)", "AccurateRip: 3 of 3 tracks accurate"}},
        VerifyCase{"no match",
                   {200, Reply({{4, {kV1[0], kV1[1] + 1, kV1[2]}}})},
                   false,
                   6,
                   {"Track  1  .* accurate \\(confidence 4, v1\\)", "Track  2  .* no match",
                    "The drive's read offset is unknown; the checksums are of the audio as it read it",
                    "AccurateRip: 2 of 3 tracks accurate; the drive's read offset is unknown: give it with --offset N "
                    "\\(and --save-offset to keep it\\)"}},
        VerifyCase{"unknown disc", {404, "not found"}, false, 0, {"AccurateRip: the disc is not in the database"}},
        VerifyCase{"another disc's reply",
                   {200, ReadWhole(std::string(std::getenv("TUNAVOX_SOURCE_DIR")) +
                                   "/tests/tools/accuraterip/dBAR-001-000441fd-000883fb-020e8801.bin")},
                   false,
                   7,
                   {"AccurateRip's reply was not used: record 1 is for the disc 001-000441fd-000883fb-020e8801, not "
                    "for this one \\(003-000001c2-000005dd-09000303\\)"}},
        VerifyCase{"server gone", {}, true, 7, {"AccurateRip could not be asked: .+"}}));

// An answer is kept: the same disc verifies again with the server gone.
TEST(RenderVerifyCache, AnswersFromTheCacheOnceTheServerHasAnswered) {
    Home home;
    std::optional<LoopbackHttpServer> server(std::in_place, [](const HttpRequest&) {
        return HttpReply{200, Reply({{8, Crcs(kV2)}})};
    });
    const std::string root = AccurateRipRoot(*server);
    const std::vector<std::string> command{"render",   "--image",  ThreeSamples(),  "--output",
                                           home.Wav(), "--verify", "--accuraterip", root};
    ASSERT_EQ(RunTool(command).status, 0);
    server.reset();
    const ToolResult again = RunTool(command);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("AccurateRip: 3 of 3 tracks accurate\n"), std::string::npos) << again.out;
}

// Every form of output gets the same checksums: one FLAC file a track in a
// folder, with the log beside the CUE sheet.
TEST(RenderVerifyForms, TrackFilesAreCheckedAsTheWholeFileIs) {
    Home home;
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, Reply({{5, Crcs(kV1)}})}; });
    const std::filesystem::path folder = home.folder.Path() / "tracks";
    std::filesystem::create_directory(folder);
    const ToolResult rendered = RunTool({"render", "--image", ThreeSamples(), "--output", folder.string() + "/",
                                         "--verify", "--accuraterip", AccurateRipRoot(server)});
    EXPECT_EQ(rendered.status, 0) << rendered.out << rendered.err;
    for (const std::string& text : {rendered.out, ReadWhole(folder / "disc.log")}) {
        EXPECT_NE(text.find("Track  3  LBA    150-   224  AccurateRip v1 9360d25a v2 aa2de02d  CRC32 8ce80129  "
                            "skip-zero 2d5000dc  accurate (confidence 5, v1)\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("AccurateRip: 3 of 3 tracks accurate\n"), std::string::npos) << text;
    }
}

// --- The read offset --------------------------------------------------------

std::string WavData(const std::string& bytes) { return bytes.size() < 44 ? std::string() : bytes.substr(44); }

std::string ParanoiaTrack(const std::string& cue, unsigned track, int offset, const std::filesystem::path& folder) {
    const std::string out = (folder / ("paranoia-" + std::to_string(track) + ".wav")).string();
    const ToolResult read =
        RunProgram({"cd-paranoia", "-d", cue, "-Z", "-O", std::to_string(offset), "-w", std::to_string(track), out});
    EXPECT_EQ(read.status, 0) << read.err;
    return WavData(ReadWhole(out));
}

// Tracks of the tagged signal, whose every sample differs from its
// neighbours: a shift by one sample shows.
const std::string& TaggedDisc() {
    static const ScratchFolder folder;
    static const std::string cue = [] {
        const std::string path = (folder.Path() / "tagged.cue").string();
        EXPECT_EQ(RunProgram({kMkdiscPath, path, "tagged,2s", "tagged,2s", "tagged,2s"}).status, 0);
        return path;
    }();
    return cue;
}

TEST(RenderOffset, GivesWhatCdParanoiaReadsAtTheSameOffset) {
    Home home;
    for (const int offset : {1, 6, 300, 587}) {
        for (const unsigned track : {1u, 2u, 3u}) {
            SCOPED_TRACE("track " + std::to_string(track) + ", offset " + std::to_string(offset));
            const ToolResult rendered = RunTool({"render", "--image", TaggedDisc(), std::to_string(track), "--offset",
                                                 std::to_string(offset), "--output", home.Wav()});
            ASSERT_EQ(rendered.status, 0) << rendered.err;
            const std::string ours = WavData(ReadWhole(home.Wav()));
            EXPECT_EQ(ours.size(), 150u * 2352);
            EXPECT_TRUE(ours == ParanoiaTrack(TaggedDisc(), track, offset, home.folder.Path()));
        }
    }
}

// Tracks with one left out between them are two stretches, each read
// with its own shifted range: the render holds each track as cd-paranoia
// reads it alone, whichever side of the track between the offset reaches.
TEST(RenderOffset, TracksWithOthersBetweenThemAreEachShiftedAsCdParanoiaReadsThem) {
    Home home;
    for (const int offset : {6, 300, 587}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const ToolResult rendered = RunTool(
            {"render", "--image", TaggedDisc(), "1,3", "--offset", std::to_string(offset), "--output", home.Wav()});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const std::string ours = WavData(ReadWhole(home.Wav()));
        EXPECT_EQ(ours.size(), 2 * 150u * 2352);
        EXPECT_TRUE(ours == ParanoiaTrack(TaggedDisc(), 1, offset, home.folder.Path()) +
                                ParanoiaTrack(TaggedDisc(), 3, offset, home.folder.Path()));
    }
}

// What a track file holds: flac's decoding of it, as raw little-endian bytes.
std::string Decoded(const std::filesystem::path& flac) {
    const ToolResult decoded =
        RunProgram({"flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", flac.string()});
    EXPECT_EQ(decoded.status, 0) << flac << decoded.err;
    return decoded.out;
}

// The disc's audio at the offset, as the reference defines it: frame i of
// the corrected stream is frame i + offset of the disc, silence beyond it.
std::string Shifted(const std::string& disc, std::size_t firstFrame, std::size_t frames, int offset) {
    std::string samples;
    for (std::size_t i = 0; i < frames * 588; ++i) {
        const std::int64_t at = std::int64_t(firstFrame * 588 + i) + offset;
        const bool inside = at >= 0 && std::size_t(at + 1) * 4 <= disc.size();
        samples += inside ? disc.substr(std::size_t(at) * 4, 4) : std::string(4, '\0');
    }
    return samples;
}

// A read error in track 2 of 5: the render goes on at track 3 and reads it
// anew, from as far before it as the offset reaches, so tracks 3 to 5 hold
// exactly the shifted audio, as track 1 does.
TEST(RenderOffset, AReadErrorLeavesTheLaterTracksExact) {
    Home home;
    const std::string cue = (home.folder.Path() / "five.cue").string();
    ASSERT_EQ(RunProgram({kMkdiscPath, cue, "tagged,1s", "tagged,1s", "tagged,1s", "tagged,1s", "tagged,1s"}).status,
              0);
    const std::string disc = ReadWhole(home.folder.Path() / "five.bin");
    constexpr std::size_t kBadFrame = 75 + 30;  // 30 frames into track 2
    for (const int offset : {6, 700, -6, -700}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const std::filesystem::path out = home.folder.Path() / ("out" + std::to_string(offset));
        const ToolResult rendered =
            RunProgram({"env", "TUNAVOX_FAIL_READ_AT=" + std::to_string(kBadFrame), kToolPath, "render", "--image", cue,
                        "--offset=" + std::to_string(offset), "--output", out.string() + "/"});
        EXPECT_EQ(rendered.status, 5) << rendered.err;
        EXPECT_NE(rendered.err.find("could not read all of track 2"), std::string::npos) << rendered.err;
        for (const unsigned track : {1u, 3u, 4u, 5u}) {
            char name[32];
            std::snprintf(name, sizeof name, "%02u Track %02u.flac", track, track);
            EXPECT_TRUE(Decoded(out / name) == Shifted(disc, (track - 1) * 75, 75, offset)) << name;
        }
    }
}

TEST(RenderOffset, IsKeptForTheDriveModelAndUsedWhenNoneIsGiven) {
    Home home;
    std::filesystem::create_directories(home.Settings().parent_path());
    std::ofstream(home.Settings()) << "# mine\nprefer-online = yes\noffset OTHER DRIVE = -30\n"
                                      "offset TUNAVOX IMAGE DRIVE = +12\n";
    const ToolResult saved =
        RunTool({"render", "--image", TaggedDisc(), "2", "--offset", "6", "--save-offset", "--output", home.Wav()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.err.find("kept the offset +6 for drives of the model TUNAVOX IMAGE DRIVE"), std::string::npos)
        << saved.err;
    EXPECT_EQ(ReadWhole(home.Settings()),
              "# mine\nprefer-online = yes\noffset OTHER DRIVE = -30\noffset TUNAVOX IMAGE DRIVE = +6\n");

    const ToolResult kept = RunTool({"render", "--image", TaggedDisc(), "2", "--output", home.Wav()});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(home.Log().find("Read offset: 6 samples (from the settings file)\n"), std::string::npos) << home.Log();
    EXPECT_TRUE(WavData(ReadWhole(home.Wav())) == ParanoiaTrack(TaggedDisc(), 2, 6, home.folder.Path()));
}

}  // namespace
}  // namespace tunavox::tool
