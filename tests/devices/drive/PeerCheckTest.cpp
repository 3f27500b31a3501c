// The image drive against peer tools run live on the same images: the table
// READ TOC returns must be the one cd-info and cdrdao read, and the audio
// READ CD delivers must be the bytes cd-paranoia extracts.
#include "DeviceRequest.h"
#include "DriveTestSupport.h"

#include "system/devices/drive/DriveImage.h"
#include "tools/discmaker/DiscMaker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace {

using drivetest::DeviceRequest;
using drivetest::DiscsDir;
using Bytes = std::vector<std::uint8_t>;

// Bytes in one CD audio frame: 588 stereo samples of 4 bytes. ReadCd sizes its buffers by it.
constexpr std::uint32_t kFrame = 2352;
// Every ImageInDrive registers under this one name, so a test must let one go before it makes the
// next.
constexpr CONST_STRPTR kDevice = "peer-image.device";

// The common form both parsers and the drive's reply are brought to. Equality compares all four
// fields, so a parser that leaves one at its default makes the tables differ.
struct TocTrack {
    int number = 0;
    // Frames from the start of the program area, where 75 stands for 00:01:00 in cdrdao's notation
    // and 00:03:00 in cd-info's.
    std::uint32_t start = 0;
    bool data = false;
    bool copyPermitted = false;
    bool operator==(const TocTrack&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints tracks with it when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const TocTrack& track) {
    return out << "{track " << track.number << " at " << track.start << (track.data ? " data" : " audio")
               << (track.copyPermitted ? " copy" : "") << "}";
}

struct Toc {
    std::vector<TocTrack> tracks;
    std::uint32_t leadOut = 0;
};

// Single quotes keep the shell from splitting the path at blanks or expanding characters such as $
// in it.
std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command; its standard output, and the exit status.
std::pair<int, std::string> RunShell(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // -1 cannot pass for success, as callers take just 0 for that.
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    // The pipe has been read to its end here, so the command is not cut off while writing. pclose
    // returns a wait status: on Linux an exit code of 1 arrives as 256, so compare it with 0 and
    // nothing else.
    return {::pclose(pipe), output};
}

// "  1: 00:03:00  000075 audio  false  yes   2   no" and "170: 00:06:02  000302 leadout".
Toc ParseCdInfo(const std::string& output) {
    // The sample row above gives 1, 000075, audio and yes; the column between the type and the
    // copy flag is skipped.
    static const std::regex track(R"(^\s*(\d+): \S+\s+(\d+) (audio|data)\s+\S+\s+(yes|no))");
    // 170 is 0xAA, the lead-out's track number. Its row says leadout where a track says audio or
    // data, so the track pattern does not take it.
    static const std::regex leadOut(R"(^\s*170: \S+\s+(\d+) leadout)");
    Toc toc;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, track)) {
            // stoul reads base 10 by default, so the leading zeros of 000075 do not turn it into
            // octal.
            toc.tracks.push_back(
                {std::stoi(match[1]), std::uint32_t(std::stoul(match[2])), match[3] == "data", match[4] == "yes"});
        } else if (std::regex_search(line, match, leadOut)) {
            toc.leadOut = std::uint32_t(std::stoul(match[1]));
        }
    }
    return toc;
}

// "TRACK  1  Mode AUDIO:", "COPY PERMITTED", "START  00:01:00(    75)",
// "END    00:02:00(   150)". cdrdao numbers tracks from 1.
Toc ParseCdrdao(const std::string& output) {
    // Captures the mode without its colon. Whatever is not AUDIO counts as data, so the data modes
    // need no list.
    static const std::regex track(R"(^TRACK\s+(\d+)\s+Mode (\S+):)");
    static const std::regex start(R"(^\s+START\s+\S+\(\s*(\d+)\))");
    static const std::regex end(R"(^\s+END\s+\S+\(\s*(\d+)\))");
    Toc toc;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, track)) {
            // A TRACK line opens the entry with start 0 and no copy flag; the lines below it fill
            // in the last entry. That is why those branches first check that there is one.
            toc.tracks.push_back({std::stoi(match[1]), 0, match[2] != "AUDIO", false});
        } else if (!toc.tracks.empty() && line.find("COPY PERMITTED") != std::string::npos &&
                   line.find("NOT") == std::string::npos) {
            toc.tracks.back().copyPermitted = true;
        } else if (!toc.tracks.empty() && std::regex_search(line, match, start)) {
            toc.tracks.back().start = std::uint32_t(std::stoul(match[1]));
        } else if (std::regex_search(line, match, end)) {
            // Each END overwrites the one before, so what remains is the end of the last track,
            // which is where the lead-out starts.
            toc.leadOut = std::uint32_t(std::stoul(match[1]));
        }
    }
    return toc;
}

// Images the disc maker writes for the peers, made once per run.
class MadeImages {
public:
    // The images are made on the first call, from inside a test body, so a run that filters out
    // the made images does not pay for them. The folder then lives until the process ends. An
    // unknown name throws from at().
    static std::filesystem::path Sheet(const std::string& name) {
        static MadeImages images;
        return images.sheets_.at(name);
    }

private:
    MadeImages() {
        using discmaker::TrackRecipe;
        // Arguments are in frames: the length, a pregap, the part under INDEX 00 and a postgap.
        auto track = [](std::uint32_t frames, std::uint32_t pregap, std::uint32_t index0, std::uint32_t postgap,
                        discmaker::TrackType type = discmaker::TrackType::Audio) {
            TrackRecipe recipe;
            recipe.type = type;
            recipe.frames = frames;
            recipe.pregapFrames = pregap;
            recipe.index0Frames = index0;
            recipe.postgapFrames = postgap;
            // Parity of the length picks the flag, so one number sets both: in "split" the track
            // of 301 frames is not copy permitted while the other four are.
            recipe.copyPermitted = frames % 2 == 0;
            return recipe;
        };
        // Several FILEs, WAVE, gaps, MODE2 tracks. (A disc mixes no MODE1 and
        // MODE2 tracks: cdrdao refuses that.)
        discmaker::DiscRecipe split;
        split.layout = discmaker::FileLayout::FilePerTrack;
        split.audioFiles = discmaker::AudioFileType::Wave;
        split.tracks = {track(300, 0, 30, 0), track(301, 75, 0, 20), track(200, 0, 0, 0, discmaker::TrackType::Mode2),
                        track(150, 150, 0, 0, discmaker::TrackType::Mode2), track(310, 0, 12, 40)};
        Make("split", split);
        discmaker::DiscRecipe gaps;  // one FILE with PREGAP, POSTGAP and MODE1; first track 3
        // Makes the drive's numbers differ from cdrdao's count: four tracks numbered from 3 are 3
        // to 6 on the disc and 1 to 4 for cdrdao.
        gaps.firstTrackNumber = 3;
        gaps.tracks = {track(320, 40, 0, 0), track(330, 0, 25, 15), track(200, 150, 0, 0, discmaker::TrackType::Mode1),
                       track(340, 60, 0, 30)};
        Make("gaps", gaps);
        discmaker::DiscRecipe plain;  // one FILE, INDEX 00 only: what libcdio reads too
        plain.tracks = {track(320, 0, 20, 0), track(300, 0, 40, 0), track(311, 0, 0, 0)};
        Make("plain", plain);
    }

    void Make(const std::string& name, const discmaker::DiscRecipe& recipe) {
        // Each image has a folder of its own because every sheet is called disc.cue.
        const std::filesystem::path folder = folder_ / name;
        std::filesystem::create_directories(folder);
        sheets_[name] = discmaker::MakeDisc(recipe, folder / "disc.cue").cueSheet;
    }

    drivetest::TempDirectory folder_;
    std::map<std::string, std::filesystem::path> sheets_;
};

// "libcdio/p1.cue" is a shared image; "made:plain" one the maker wrote.
std::filesystem::path SheetOf(const std::string& image) {
    // rfind with position 0 tests the prefix alone, and substr(5) drops it: "made:plain" becomes
    // "plain".
    if (image.rfind("made:", 0) == 0) return MadeImages::Sheet(image.substr(5));
    return DiscsDir() / image;
}

// GoogleTest allows letters, digits and underscores in a parameter's name and wants each name
// unique. "libcdio/p1.cue" becomes "libcdio_p1_cue"; keeping the extension tells codes.cue from
// codes.toc.
std::string TestName(const std::string& image) {
    std::string name = image;
    for (char& c : name) {
        // isalnum is undefined for negative values other than EOF, which a signed char can hold,
        // hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// The image in a unit of an image drive of the test's own, reached through
// OpenDevice and DoIO.
class ImageInDrive {
public:
    explicit ImageInDrive(const std::filesystem::path& sheet) {
        record_ = exec::AddDevice(kDevice, &device_);
        // The image goes into unit 0 before that unit is opened, so the requests that follow find
        // a disc in it.
        const auto error = device_.InsertImage(0, sheet);
        if (error) throw std::runtime_error(error->what());
        if (request_.Open(kDevice, 0) != 0) throw std::runtime_error("cannot open the image drive");
    }
    // Undoes the constructor in reverse: the request is closed while the device is still
    // registered, and the device is unregistered before device_ itself is destroyed.
    ~ImageInDrive() {
        exec::CloseDevice(request_.Io());
        exec::RemoveDevice(record_);
    }

    Toc ReadToc() {
        // Room for the largest table: a 4-byte header and 8 bytes for each of 99 tracks and the
        // lead-out, 4 + 100 * 8 = 804. The command repeats it as its allocation length, 0x0324.
        Bytes reply(804);
        // READ TOC with the MSF bit clear, so that addresses come back as block numbers and
        // compare directly with the frame numbers the peers print.
        EXPECT_EQ(request_.Scsi({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, reply), 0);
        Toc toc;
        // The length field does not count itself but does count the two header bytes after it,
        // hence the 2. Four tracks and the lead-out give 42, and (42 - 2) / 8 = 5 descriptors.
        const std::size_t descriptors = ((reply[0] << 8 | reply[1]) - 2) / 8;
        for (std::size_t i = 0; i < descriptors; ++i) {
            const std::uint8_t* d = &reply[4 + 8 * i];
            const std::uint32_t lba = std::uint32_t(d[4] << 24 | d[5] << 16 | d[6] << 8 | d[7]);
            // The lead-out comes as one more descriptor with track number 0xAA; it is kept apart
            // so that tracks holds real tracks.
            if (d[2] == 0xAA) {
                toc.leadOut = lba;
            } else {
                // The low four bits of byte 1 are the control field: 0x04 marks a data track, 0x02
                // permits copying.
                toc.tracks.push_back({d[2], lba, (d[1] & 0x04) != 0, (d[1] & 0x02) != 0});
            }
        }
        return toc;
    }

    // Reads in blocks of at most 75 frames, one second of sound: 200 frames take requests of 75,
    // 75 and 50. Zero frames send no request and give an empty result.
    Bytes ReadCd(std::uint32_t lba, std::uint32_t frames) {
        Bytes audio;
        Bytes block(75 * kFrame);
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t count = std::min<std::uint32_t>(75, frames - done);
            const std::uint32_t at = lba + done;
            // Shrinks the buffer for a short last block, so that no bytes left from the block
            // before are appended.
            block.resize(std::size_t(count) * kFrame);
            // READ CD asking for CD-DA sectors (0x04) and their user data alone (0x10), which is
            // 2352 bytes a frame. The address is big-endian; the count fits the lowest of its
            // three length bytes because it is at most 75.
            const BYTE error =
                request_.Scsi({0xBE, 0x04, std::uint8_t(at >> 24), std::uint8_t(at >> 16), std::uint8_t(at >> 8),
                               std::uint8_t(at), 0, 0, std::uint8_t(count), 0x10, 0, 0},
                              block);
            // ASSERT would need a function returning void. After a failure the loop goes on, so
            // the result keeps its full length.
            EXPECT_EQ(error, 0) << "READ CD at " << at;
            audio.insert(audio.end(), block.begin(), block.end());
            done += count;
        }
        return audio;
    }

    // The catalog number ("" without one) and the ISRC of every track that
    // has one, by track number, through READ SUB-CHANNEL.
    std::pair<std::string, std::map<int, std::string>> ReadCodes() {
        // READ SUB-CHANNEL with the SubQ bit set. Format 2 asks for the catalog number and format
        // 3 for the ISRC of the given track. The text starts at byte 9, so even 13 characters end
        // within the 24 bytes.
        auto code = [&](std::uint8_t format, int track, std::size_t length) {
            Bytes reply(24);
            EXPECT_EQ(request_.Scsi({0x42, 0, 0x40, format, 0, 0, std::uint8_t(track), 0, 24, 0}, reply), 0);
            // The top bit of byte 8 says whether a code was found; without it the text bytes mean
            // nothing.
            if ((reply[8] & 0x80) == 0) return std::string();
            return std::string(reply.begin() + 9, reply.begin() + 9 + std::ptrdiff_t(length));
        };
        std::map<int, std::string> isrcs;
        // The loop binds to a member of the returned Toc, which keeps that temporary alive until
        // the loop ends.
        for (const TocTrack& track : ReadToc().tracks) {
            // A track without an ISRC gets no entry at all, just as in ParseCdrdaoCodes; an empty
            // string here would make the maps differ.
            if (std::string isrc = code(3, track.number, 12); !isrc.empty()) isrcs[track.number] = isrc;
        }
        return {code(2, 0, 13), isrcs};
    }

private:
    drive::DriveImage device_;
    // What AddDevice returned, kept because RemoveDevice asks for it.
    Device* record_ = nullptr;
    DeviceRequest request_;
};

class CdrdaoAgrees : public ::testing::TestWithParam<std::string> {};

TEST_P(CdrdaoAgrees, OnStartsDataFlagsCopyFlagsAndLeadOut) {
    const std::filesystem::path sheet = SheetOf(GetParam());
    // Run from the sheet's own folder under its bare name, so that relative file names in the
    // sheet resolve. A failing cd also gives a nonzero status.
    const auto [status, output] = RunShell("cd " + Quote(sheet.parent_path()) + " && cdrdao show-toc " +
                                           Quote(sheet.filename()) + " 2>/dev/null");
    ASSERT_EQ(status, 0) << output;
    const Toc peer = ParseCdrdao(output);
    // Stops here if the parser recognised nothing, so an unfamiliar output format is reported as
    // such, with the text.
    ASSERT_FALSE(peer.tracks.empty()) << output;
    Toc ours = ImageInDrive(sheet).ReadToc();
    // Gives up the check of track numbers for this peer: 3 to 6 become 1 to 4. CdInfoAgrees
    // compares numbers as they stand.
    for (std::size_t i = 0; i < ours.tracks.size(); ++i) ours.tracks[i].number = int(i + 1);  // as cdrdao counts
    EXPECT_EQ(ours.tracks, peer.tracks);
    EXPECT_EQ(ours.leadOut, peer.leadOut);
}

INSTANTIATE_TEST_SUITE_P(Images, CdrdaoAgrees,
                         ::testing::Values("libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "libcdio/p1.cue",
                                           "libcdio/isofs-m1.cue", "libcdio-paranoia/cd-extra.cue",
                                           "libcdio-paranoia/hidden-track.cue", "cdrdao/t1.toc", "cdrdao/t2.toc",
                                           "cdrdao/t3.toc", "cdrdao/t4.toc", "cdrdao/t5.toc", "cdrdao/t6.toc",
                                           "cdrdao/t7.toc", "cdrdao/t8.toc", "cdrdao/pregap1.toc", "cdrdao/pregap2.toc",
                                           "cdrdao/data2.toc", "cdrdao/data3.toc", "cdrdao/data4.toc",
                                           "tunavox/joyful-nights.toc", "made:split", "made:gaps", "made:plain"),
                         [](const auto& testCase) { return TestName(testCase.param); });

// "CATALOG NUMBER: 0075678127724" and, under a track, "ISRC GB AFL 07 00213".
std::pair<std::string, std::map<int, std::string>> ParseCdrdaoCodes(const std::string& output) {
    static const std::regex catalog(R"(^CATALOG NUMBER: (\d{13}))");
    static const std::regex track(R"(^TRACK\s+(\d+)\s+Mode)");
    // The four parts are joined without blanks in the branch below: "GB AFL 07 00213" becomes
    // GBAFL0700213, the 12 characters the drive returns.
    static const std::regex isrc(R"(^\s+ISRC (\w\w) (\w{3}) (\d\d) (\d{5}))");
    std::pair<std::string, std::map<int, std::string>> codes;
    // ISRC lines do not name their track, so the number of the last TRACK line is carried along.
    int number = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, catalog)) {
            codes.first = match[1];
        } else if (std::regex_search(line, match, track)) {
            number = std::stoi(match[1]);
        } else if (std::regex_search(line, match, isrc)) {
            codes.second[number] = match.str(1) + match.str(2) + match.str(3) + match.str(4);
        }
    }
    return codes;
}

class CdrdaoCodesAgree : public ::testing::TestWithParam<std::string> {};

TEST_P(CdrdaoCodesAgree, OnTheCatalogNumberAndTheIsrcs) {
    const std::filesystem::path sheet = SheetOf(GetParam());
    const auto [status, output] = RunShell("cd " + Quote(sheet.parent_path()) + " && cdrdao show-toc " +
                                           Quote(sheet.filename()) + " 2>/dev/null");
    ASSERT_EQ(status, 0) << output;
    // Compares catalog number and ISRCs in one go, so an ISRC that one side alone reports fails
    // too. A disc without codes gives an empty string and an empty map on both sides.
    EXPECT_EQ(ImageInDrive(sheet).ReadCodes(), ParseCdrdaoCodes(output)) << output;
}

INSTANTIATE_TEST_SUITE_P(Images, CdrdaoCodesAgree,
                         ::testing::Values("libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "codes/codes.cue",
                                           "codes/codes.toc", "cdrdao/t1.toc", "cdrdao/t5.toc", "cdrdao/t6.toc"),
                         [](const auto& testCase) { return TestName(testCase.param); });

TEST(CdInfoCodeAgrees, OnTheCatalogNumberOfACue) {
    const std::filesystem::path sheet = DiscsDir() / "libcdio/cdda.cue";
    const auto [status, output] =
        RunShell("cd-info --no-header --no-device-info --cue-file " + Quote(sheet) + " 2>/dev/null");
    ASSERT_EQ(status, 0) << output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, std::regex(R"(Media Catalog Number \(MCN\): (\d{13}))"))) << output;
    // Pins the number itself, so that the test does not rest on the peer's answer alone.
    EXPECT_EQ(match.str(1), "0000010271955");
    EXPECT_EQ(ImageInDrive(sheet).ReadCodes().first, match.str(1));
}

class CdInfoAgrees : public ::testing::TestWithParam<std::string> {};

TEST_P(CdInfoAgrees, OnTrackNumbersStartsFlagsAndLeadOut) {
    const std::filesystem::path sheet = SheetOf(GetParam());
    const auto [status, output] =
        RunShell("cd-info --no-device-info --no-analyze --cue-file " + Quote(sheet) + " 2>/dev/null");
    ASSERT_EQ(status, 0) << output;
    const Toc peer = ParseCdInfo(output);
    ASSERT_FALSE(peer.tracks.empty()) << output;
    const Toc ours = ImageInDrive(sheet).ReadToc();
    // Numbers are compared unchanged here, unlike with cdrdao, since cd-info prints the disc's
    // own.
    EXPECT_EQ(ours.tracks, peer.tracks);
    EXPECT_EQ(ours.leadOut, peer.leadOut);
}

// The CD-Text file the disc maker writes, read by cd-info, whose decoder
// is not ours.
TEST(CdInfoReadsCdText, OfTheDiscMakersFile) {
    drivetest::TempDirectory folder;
    discmaker::DiscRecipe recipe;
    recipe.title = "Joyful Nights";
    recipe.catalog = "1234567890123";
    discmaker::TrackRecipe track;
    track.signal.kind = discmaker::SignalKind::Silence;
    track.title = "Song of Joy";
    track.performer = "Felix and The Purrs";
    track.isrc = "XYBLG1101234";
    recipe.tracks.push_back(track);
    // push_back copied the first track, so the same object serves for the second. Performer and
    // ISRC must be cleared, or they would carry over to it.
    track.title = "Humpty Dumpty";
    track.performer.clear();
    track.isrc.clear();
    recipe.tracks.push_back(track);
    // Searched for as one run of text, so the order of blocks and fields counts, and an extra line
    // between them fails the test.
    const std::string expected =
        "CD-TEXT for Disc:\n\tTITLE: Joyful Nights\n\tUPC_EAN: 1234567890123\n"
        "CD-TEXT for Track  1:\n\tTITLE: Song of Joy\n\tPERFORMER: Felix and The Purrs\n"
        "\tISRC: XYBLG1101234\n"
        "CD-TEXT for Track  2:\n\tTITLE: Humpty Dumpty\n";
    recipe.cdTextFile = true;
    // cd-info prints the CD-Text only when it analyses the disc.
    const auto made = discmaker::MakeDisc(recipe, folder / "disc.cue");
    const auto [status, output] =
        RunShell("cd-info --no-header --no-device-info --cue-file " + Quote(made.cueSheet) + " 2>/dev/null");
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Images, CdInfoAgrees,
                         ::testing::Values("libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "libcdio/p1.cue",
                                           "libcdio/isofs-m1.cue", "libcdio-paranoia/cd-extra.cue",
                                           "libcdio-paranoia/hidden-track.cue", "made:plain"),
                         [](const auto& testCase) { return TestName(testCase.param); });

// cd-paranoia -B writes each audio track, and the hidden audio before track
// 1 as track 00, as a WAV of a 44-byte header and the track's bytes: from the
// track's start to the next track's start or the lead-out.
class CdParanoiaAgrees : public ::testing::TestWithParam<std::string> {};

TEST_P(CdParanoiaAgrees, OnEveryByteOfEveryAudioTrack) {
    const std::filesystem::path sheet = SheetOf(GetParam());
    drivetest::TempDirectory out;
    // cd-paranoia writes its files into the working directory, hence the cd into an empty folder,
    // where the loop below can take every entry for a track.
    const auto [status, output] =
        RunShell("cd " + Quote(out.Path()) + " && cd-paranoia -d " + Quote(sheet) + " -Z -B >/dev/null 2>&1");
    ASSERT_EQ(status, 0);
    ImageInDrive drive(sheet);
    const Toc toc = drive.ReadToc();

    std::map<int, std::pair<std::uint32_t, std::uint32_t>> expected;  // track: first frame, end
    // A first track starting at 75 leaves frames 0 to 74 before it, expected as track 0 with the
    // range {0, 75}.
    if (toc.tracks.front().start > 0) expected[0] = {0, toc.tracks.front().start};
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
        // The end is exclusive. With tracks at 0 and 300 and the lead-out at 500, the ranges are
        // {0, 300} and {300, 500}. Data tracks get no range but still end the audio track before
        // them.
        const std::uint32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
        if (!toc.tracks[i].data) expected[toc.tracks[i].number] = {toc.tracks[i].start, end};
    }
    std::set<int> written;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
        const std::string name = entry.path().filename().string();
        // The names have the form track01.cdda.wav, so the two characters from position 5 are the
        // number.
        const int track = std::stoi(name.substr(5, 2));
        written.insert(track);
        SCOPED_TRACE(name);
        // Must come before expected[track], which would otherwise insert an empty range for an
        // unexpected file and upset the comparison of sets at the end.
        ASSERT_TRUE(expected.count(track));
        const auto [first, end] = expected[track];
        const Bytes peer = drivetest::Bytes(drivetest::ReadFile(entry.path()).substr(44));
        const Bytes ours = drive.ReadCd(first, end - first);
        EXPECT_EQ(ours.size(), peer.size());
        // Compared as a plain bool so that a failure does not print the audio bytes.
        EXPECT_TRUE(ours == peer) << "audio differs";
    }
    // The loop above sees just the files that exist; comparing the sets also catches a track for
    // which no file was written.
    std::set<int> tracks;
    for (const auto& [track, range] : expected) tracks.insert(track);
    EXPECT_EQ(written, tracks) << "cd-paranoia should write exactly the audio tracks";
}

INSTANTIATE_TEST_SUITE_P(Images, CdParanoiaAgrees,
                         ::testing::Values("libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "libcdio/p1.cue",
                                           "libcdio-paranoia/cd-extra.cue", "libcdio-paranoia/hidden-track.cue",
                                           "made:plain"),
                         [](const auto& testCase) { return TestName(testCase.param); });

}  // namespace
