// Broken images are refused at open with an error that names the kind of
// fault, the file and line, and what is wrong.
#include "DriveTestSupport.h"

#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/ImageLoader.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using drive::ImageErrorCategory;
using drivetest::DiscsDir;
using drivetest::TempDirectory;

// One raw CD sector: 588 stereo frames of 4 bytes, a 75th of a second at 44100 Hz. The sheets
// count time in these, so 00:04:00 is sector 300.
constexpr std::size_t kSector = 2352;

// Zeros will do, as the cases that use this turn on the size of a file or on its not being a WAVE
// file.
std::string Sectors(std::size_t count) { return std::string(count * kSector, '\0'); }

// Builds a WAVE file whose header can disagree with its contents: dataBytes is the size it claims,
// presentBytes what really follows. WaveCutShort claims 10 sectors, 23520 bytes, and holds 4, 9408
// bytes.
std::string Wave(std::uint16_t channels, std::uint32_t dataBytes, std::size_t presentBytes) {
    // The length is given because the literal holds zero bytes; without it the string would end at
    // the first of them.
    std::string header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\0\0\0\0",
                       44);
    // Only the low byte of the channel count is written, which is enough for the 1 and 2 used
    // here.
    header[22] = char(channels);
    // The size goes in with its lowest byte first, as RIFF wants it: 23520 is 0x5BE0, stored as E0
    // 5B 00 00.
    for (int i = 0; i < 4; ++i) header[40 + i] = char(dataBytes >> (8 * i));
    return header + std::string(presentBytes, '\0');
}

// One broken image and the error it must give. An empty `files` means that `sheet` is a shared
// file; otherwise `sheet` must be one of the names in `files`, or the loader would be given a path
// that was not written.
struct BadImageCase {
    // Becomes part of the test's name, so it must be unique within its suite and hold only letters
    // and digits, as GoogleTest demands.
    const char* name;
    std::string sheet;                         // a shared file under the discs folder, or one of files
    std::map<std::string, std::string> files;  // written to a temporary folder
    ImageErrorCategory category;
    // Counted from 1 in the sheet; 0 stands for a fault of the sheet as a whole, such as an empty
    // one or one without tracks.
    int line;
    const char* detail;  // part of the message
};

class BadImages : public ::testing::TestWithParam<BadImageCase> {};

// Writes the case's files if it has any, opens the sheet and checks the error by category, line
// and wording. An exception of another type is not caught here, and GoogleTest reports it as a
// failure.
TEST_P(BadImages, AreRefusedWithAClearError) {
    const BadImageCase& bad = GetParam();
    TempDirectory folder;
    for (const auto& [name, bytes] : bad.files) drivetest::WriteFile(folder / name, bytes);
    const std::filesystem::path sheet = bad.files.empty() ? DiscsDir() / bad.sheet : folder / bad.sheet;
    try {
        drive::LoadDiscImage(sheet);
        // Reached only when the loader returns without an error, which is itself the failure.
        FAIL() << "the image opened";
    } catch (const drive::ImageError& error) {
        // These checks do not stop the test, so one run shows everything that differs, with the
        // full message beside it.
        EXPECT_EQ(error.Category(), bad.category) << error.what();
        EXPECT_EQ(error.Line(), bad.line) << error.what();
        EXPECT_NE(std::string(error.what()).find(bad.detail), std::string::npos) << error.what();
        // The sheet's name must appear even when the fault lies in another file: for
        // MissingDataFile the message has to hold both gone.bin and x.cue.
        EXPECT_NE(std::string(error.what()).find(sheet.filename().string()), std::string::npos) << error.what();
    }
}

const std::string kTrack = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";

// A TOC track of two seconds with INDEX items one frame apart from its start.
std::string TocWithIndexItems(int count) {
    std::string toc = "TRACK AUDIO\nSILENCE 0:2:0\n";
    // Times are minutes, seconds and frames, with 75 frames to a second: item 80 is 0:1:5. Two
    // seconds hold 150 frames, so 99 items stay inside the track and only their number is at
    // fault.
    for (int frame = 1; frame <= count; ++frame)
        toc += "INDEX 0:" + std::to_string(frame / 75) + ":" + std::to_string(frame % 75) + "\n";
    return toc;
}

// These sheets lie under the discs folder, so the line numbers belong to those files and must
// change with them. BinNotWholeSectors has 661500 bytes, which is 281 sectors of 2352 and 588
// bytes over. The closing function names each test after its case instead of its position in the
// list.
INSTANTIATE_TEST_SUITE_P(
    SharedCorpus, BadImages,
    ::testing::Values(
        BadImageCase{"CatalogWithoutNumber", "bad/bad-cat1.cue", {}, ImageErrorCategory::Syntax, 4, "13 digits"},
        BadImageCase{"CatalogOfNineDigits", "bad/bad-cat2.cue", {}, ImageErrorCategory::Syntax, 4, "13 digits"},
        BadImageCase{"CatalogWithLetter", "bad/bad-cat3.cue", {}, ImageErrorCategory::Syntax, 4, "13 digits"},
        BadImageCase{"UnknownTrackMode", "bad/bad-mode1.cue", {}, ImageErrorCategory::Syntax, 6, "MODE3_FORM1"},
        BadImageCase{"FrameOf100", "bad/bad-msf-1.cue", {}, ImageErrorCategory::Syntax, 7, "00:00:100"},
        BadImageCase{"SecondOf90", "bad/bad-msf-2.cue", {}, ImageErrorCategory::Syntax, 7, "00:90:00"},
        BadImageCase{"LettersForTime", "bad/bad-msf-3.cue", {}, ImageErrorCategory::Syntax, 7, "xx:yy:0"},
        BadImageCase{
            "BinNotWholeSectors", "bad/truncated/cdtext.cue", {}, ImageErrorCategory::Truncated, 2, "661500 bytes"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Generated, BadImages,
    ::testing::Values(
        BadImageCase{"MissingDataFile",
                     "x.cue",
                     {{"x.cue", "FILE \"gone.bin\" BINARY\n" + kTrack}},
                     ImageErrorCategory::CannotOpen,
                     1,
                     "gone.bin"},
        BadImageCase{"BinaryGarbageAsSheet",
                     "x.cue",
                     {{"x.cue", std::string("\x7f"
                                            "ELF\0\0\x01garbage",
                                            13)}},
                     ImageErrorCategory::Syntax,
                     0,
                     "binary data"},
        BadImageCase{"EmptySheet", "x.cue", {{"x.cue", "\n\n"}}, ImageErrorCategory::Syntax, 0, "no FILE"},
        BadImageCase{"TocIsrcWithDashes",
                     "x.toc",
                     {{"x.toc", "TRACK AUDIO\nISRC \"US-XX1-98-01234\"\nSILENCE 0:2:0\n"}},
                     ImageErrorCategory::Syntax,
                     2,
                     "ISRC needs a code of 12 letters and digits"},
        BadImageCase{"BinShorterThanItsIndices",
                     "x.cue",
                     {{"x.bin", Sectors(281)},
                      {"x.cue", "FILE \"x.bin\" BINARY\n" + kTrack + "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n"}},
                     ImageErrorCategory::BadLayout,
                     5,
                     "past the end of 'x.bin' (281 frames"},
        BadImageCase{"BinCutInsideASector",
                     "x.cue",
                     {{"x.bin", Sectors(3).substr(100)}, {"x.cue", "FILE \"x.bin\" BINARY\n" + kTrack}},
                     ImageErrorCategory::Truncated,
                     1,
                     "2 whole 2352-byte sectors"},
        BadImageCase{"EmptyBin",
                     "x.cue",
                     {{"x.bin", ""}, {"x.cue", "FILE \"x.bin\" BINARY\n" + kTrack}},
                     ImageErrorCategory::BadLayout,
                     3,
                     "past the end"},
        BadImageCase{"WaveCutShort",
                     "x.cue",
                     {{"x.wav", Wave(2, 10 * kSector, 4 * kSector)}, {"x.cue", "FILE \"x.wav\" WAVE\n" + kTrack}},
                     ImageErrorCategory::Truncated,
                     1,
                     "cut short"},
        BadImageCase{"WaveInMono",
                     "x.cue",
                     {{"x.wav", Wave(1, kSector, kSector)}, {"x.cue", "FILE \"x.wav\" WAVE\n" + kTrack}},
                     ImageErrorCategory::BadAudioFile,
                     1,
                     "1 channels"},
        BadImageCase{"WaveThatIsNot",
                     "x.cue",
                     {{"x.wav", Sectors(2)}, {"x.cue", "FILE \"x.wav\" WAVE\n" + kTrack}},
                     ImageErrorCategory::BadAudioFile,
                     1,
                     "not a RIFF WAVE"},
        BadImageCase{"DataTrackInWave",
                     "x.cue",
                     {{"x.wav", Wave(2, kSector, kSector)},
                      {"x.cue", "FILE \"x.wav\" WAVE\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"}},
                     ImageErrorCategory::BadLayout,
                     2,
                     "WAVE"},
        BadImageCase{
            "TrackWithoutIndexOne",
            "x.cue",
            {{"x.bin", Sectors(4)}, {"x.cue", "FILE \"x.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"}},
            ImageErrorCategory::BadLayout,
            2,
            "no INDEX 01"},
        BadImageCase{
            "IndexTwoWithoutOne",
            "x.cue",
            {{"x.bin", Sectors(4)}, {"x.cue", "FILE \"x.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 02 00:00:00\n"}},
            ImageErrorCategory::BadLayout,
            3,
            "INDEX 02 where INDEX 1"},
        BadImageCase{"IndicesGoingBack",
                     "x.cue",
                     {{"x.bin", Sectors(400)},
                      {"x.cue", "FILE \"x.bin\" BINARY\n" + kTrack +
                                    "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                                    "  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n"}},
                     ImageErrorCategory::BadLayout,
                     7,
                     "line 5"},
        BadImageCase{"TrackNumbersSkip",
                     "x.cue",
                     {{"x.bin", Sectors(4)}, {"x.cue", "FILE \"x.bin\" BINARY\n" + kTrack + "  TRACK 03 AUDIO\n"}},
                     ImageErrorCategory::BadLayout,
                     4,
                     "count up by one"},
        BadImageCase{
            "TrackBeforeFile", "x.cue", {{"x.cue", kTrack}}, ImageErrorCategory::Syntax, 1, "before the first FILE"},
        BadImageCase{"UnknownCommand",
                     "x.cue",
                     {{"x.cue", "FILE \"x.bin\" BINARY\nFROBNICATE 1\n"}},
                     ImageErrorCategory::Syntax,
                     2,
                     "FROBNICATE"},
        BadImageCase{"UnterminatedQuote",
                     "x.cue",
                     {{"x.cue", "FILE \"x.bin BINARY\n"}},
                     ImageErrorCategory::Syntax,
                     1,
                     "closing quote"},
        BadImageCase{"CookedSectors",
                     "x.cue",
                     {{"x.cue", "FILE \"x.iso\" BINARY\n  TRACK 01 MODE1/2048\n"}},
                     ImageErrorCategory::Unsupported,
                     2,
                     "MODE1/2048"},
        BadImageCase{
            "PregapAndIndexZero",
            "x.cue",
            {{"x.cue", "FILE \"x.bin\" BINARY\n  TRACK 01 AUDIO\n    PREGAP 00:02:00\n    INDEX 00 00:00:00\n"}},
            ImageErrorCategory::BadLayout,
            4,
            "keep one"},
        BadImageCase{"UnknownSheetKind", "x.img", {{"x.img", Sectors(1)}}, ImageErrorCategory::Unsupported, 0, ".cue"},
        BadImageCase{"TocUnknownKeyword",
                     "x.toc",
                     {{"x.toc", "CD_DA\nTRACK AUDIO\nSILENCE 1:0:0\nLOUDNESS 11\n"}},
                     ImageErrorCategory::Syntax,
                     4,
                     "LOUDNESS"},
        BadImageCase{"TocStartPastData",
                     "x.toc",
                     {{"x.toc", "TRACK AUDIO\nSILENCE 0:1:0\nSTART 0:2:0\n"}},
                     ImageErrorCategory::BadLayout,
                     3,
                     "past the end of its data"},
        BadImageCase{"TocFileShorterThanLength",
                     "x.toc",
                     {{"a.raw", Sectors(2)}, {"x.toc", "TRACK AUDIO\nFILE \"a.raw\" 0 00:00:05\n"}},
                     ImageErrorCategory::Truncated,
                     2,
                     "shorter than the sheet says"},
        BadImageCase{"TocMissingFile",
                     "x.toc",
                     {{"x.toc", "TRACK AUDIO\n\nFILE \"gone.raw\" 0\n"}},
                     ImageErrorCategory::CannotOpen,
                     3,
                     "gone.raw"},
        BadImageCase{"TocPartialFrameOfSamples",
                     "x.toc",
                     {{"x.toc", "TRACK AUDIO\nSILENCE 1000\n"}},
                     ImageErrorCategory::Unsupported,
                     2,
                     "588 samples"},
        BadImageCase{"TocSampleCountPastADisc",
                     "x.toc",
                     {{"x.toc", "TRACK AUDIO\nSILENCE 5880000000000000000000\n"}},
                     ImageErrorCategory::BadLayout,
                     2,
                     "longer than a disc"},
        BadImageCase{"TocIndexPastNinetyNine",
                     "x.toc",
                     {{"x.toc", TocWithIndexItems(99)}},
                     ImageErrorCategory::BadLayout,
                     101,
                     "index numbers end at 99"},
        BadImageCase{"TocWithoutTracks",
                     "x.toc",
                     {{"x.toc", "CD_DA\n// nothing else\n"}},
                     ImageErrorCategory::BadLayout,
                     0,
                     "no track"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
