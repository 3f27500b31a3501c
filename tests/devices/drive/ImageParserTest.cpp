// The sheet parsers against images made by others (tables read by peer
// tools) and against images written by the disc maker.
#include "DriveTestSupport.h"

#include "system/devices/drive/DiscImage.h"
#include "system/devices/drive/ImageLoader.h"
#include "tools/discmaker/DiscMaker.h"
#include "tools/discmaker/FrameTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using drive::DiscImage;
using drivetest::DiscsDir;
using drivetest::TempDirectory;

// One row of a track table. The start is the address of index 1, so track 2 of p1.cue is listed at
// 225 although its index 0 lies at 150.
struct ExpectedTrack {
    std::uint8_t number;
    std::uint32_t start;
    std::uint8_t control;
    // The defaulted comparison covers all three fields and lets two whole vectors of rows be
    // compared in one EXPECT_EQ.
    bool operator==(const ExpectedTrack&) const = default;
};

// gtest uses this operator to print the rows of a failed comparison. The casts to int matter
// because a std::uint8_t would be streamed as a character, so track 4 would show as a control
// code.
std::ostream& operator<<(std::ostream& out, const ExpectedTrack& track) {
    return out << "{track " << int(track.number) << " at " << track.start << ", control " << int(track.control) << "}";
}

// Reduces the parsed tracks to comparable rows in disc order. Indices and ISRCs are left out here
// and checked by their own tests.
std::vector<ExpectedTrack> TracksOf(const DiscImage& disc) {
    std::vector<ExpectedTrack> tracks;
    for (const drive::Track& track : disc.Tracks()) tracks.push_back({track.number, track.Start(), track.control});
    return tracks;
}

// The argument is a position counted from 0, not a track number; at() throws on a position past
// the end. The indices are returned by value, so a caller may pass a temporary disc and keep the
// result.
std::vector<drive::TrackIndex> IndicesOf(const DiscImage& disc, std::size_t track) {
    return disc.Tracks().at(track).indices;
}

// Tables as cd-info and cdrdao report them (see the images' README).
struct SharedImageCase {
    // Path below DiscsDir(), which also supplies the test's name.
    const char* sheet;
    std::vector<ExpectedTrack> tracks;
    std::uint32_t leadOut;
};

class SharedImages : public ::testing::TestWithParam<SharedImageCase> {};

// The rows are compared as one vector, so a missing, extra or misnumbered track fails as well as a
// wrong address.
TEST_P(SharedImages, TracksAndLeadOutMatchThePeerTables) {
    const DiscImage disc = drive::LoadDiscImage(DiscsDir() / GetParam().sheet);
    EXPECT_EQ(TracksOf(disc), GetParam().tracks);
    EXPECT_EQ(disc.LeadOut(), GetParam().leadOut);
}

INSTANTIATE_TEST_SUITE_P(
    PeerTables, SharedImages,
    ::testing::Values(SharedImageCase{"libcdio/cdda.cue", {{1, 0, 0x2}}, 302},
                      SharedImageCase{"libcdio/cdda_4_5.cue", {{4, 0, 0x2}, {5, 150, 0x2}}, 302},
                      SharedImageCase{"libcdio/p1.cue", {{1, 75, 0x2}, {2, 225, 0x2}}, 302},
                      SharedImageCase{"libcdio/isofs-m1.cue", {{1, 0, 0x4}}, 302},
                      SharedImageCase{"libcdio-paranoia/cd-extra.cue", {{1, 0, 0x2}, {2, 150, 0x6}}, 302},
                      SharedImageCase{"libcdio-paranoia/hidden-track.cue", {{1, 150, 0x2}}, 302},
                      SharedImageCase{"cdrdao/t1.toc", {{1, 0, 0x0}}, 4500},
                      SharedImageCase{"cdrdao/t2.toc", {{1, 750, 0x0}}, 4500},
                      SharedImageCase{"cdrdao/t3.toc", {{1, 0, 0x0}, {2, 4500, 0x0}}, 9000},
                      SharedImageCase{"cdrdao/t4.toc", {{1, 0, 0xB}}, 4500},
                      SharedImageCase{"cdrdao/t5.toc", {{1, 0, 0x0}}, 4500},
                      SharedImageCase{"cdrdao/t6.toc", {{1, 0, 0x0}}, 4500},
                      SharedImageCase{"cdrdao/t7.toc", {{1, 0, 0x0}, {2, 4875, 0x0}}, 9000},
                      SharedImageCase{"cdrdao/t8.toc", {{1, 0, 0x0}, {2, 13875, 0x0}}, 18000},
                      SharedImageCase{"cdrdao/pregap1.toc", {{1, 0, 0x0}, {2, 900, 0x0}}, 1500},
                      SharedImageCase{"cdrdao/pregap2.toc", {{1, 0, 0x0}, {2, 900, 0x0}}, 1650},
                      SharedImageCase{"cdrdao/data2.toc", {{1, 0, 0x4}, {2, 4650, 0x0}}, 9150},
                      SharedImageCase{"cdrdao/data3.toc", {{1, 0, 0x0}, {2, 4650, 0x4}}, 9150},
                      SharedImageCase{"cdrdao/data4.toc", {{1, 0, 0x4}, {2, 4650, 0x0}, {3, 9300, 0x4}}, 13800}),
    [](const auto& testCase) {
        // gtest accepts letters, digits and underscores in a parameter name, so "libcdio/cdda.cue"
        // becomes "libcdio_cdda_cue". Names must stay unique within the suite: two sheets that
        // differ only in punctuation would collide.
        std::string name = testCase.param.sheet;
        // std::isalnum is undefined for negative values, which a plain char can hold, hence the
        // cast to unsigned char.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(SharedImageIndices, PregapsAndHiddenAudioLieBeforeIndexOne) {
    using Indices = std::vector<drive::TrackIndex>;
    const DiscImage p1 = drive::LoadDiscImage(DiscsDir() / "libcdio/p1.cue");
    EXPECT_EQ(IndicesOf(p1, 0), (Indices{{0, 0}, {1, 75}}));
    EXPECT_EQ(IndicesOf(p1, 1), (Indices{{0, 150}, {1, 225}}));
    // The comparison is by address, so TrackAt must return a pointer into the disc's own track
    // list. Frame 150 is the first frame of track 2's pregap, 75 frames before that track's start.
    EXPECT_EQ(p1.TrackAt(150), &p1.Tracks()[1]) << "INDEX 00 frames belong to the track they lead into";

    const DiscImage hidden = drive::LoadDiscImage(DiscsDir() / "libcdio-paranoia/hidden-track.cue");
    // The hidden audio occupies frames 0 to 149 as index 0 of track 1, which is why the track
    // starts at 150 and not at 0.
    EXPECT_EQ(IndicesOf(hidden, 0), (Indices{{0, 0}, {1, 150}}));

    const DiscImage t8 = drive::LoadDiscImage(DiscsDir() / "cdrdao/t8.toc");
    // Indices above 1 divide a track without moving its start. Track 2's area opens at 13500 and
    // its index 1 follows 375 frames later, which is the five-second pregap.
    EXPECT_EQ(IndicesOf(t8, 0), (Indices{{1, 0}, {2, 4500}, {3, 9000}}));
    EXPECT_EQ(IndicesOf(t8, 1), (Indices{{0, 13500}, {1, 13875}}));
}

// The codes are compared as text, so the leading zeros of a catalog number must survive the
// parser.
TEST(SharedImageText, CatalogAndIsrcAreKept) {
    EXPECT_EQ(drive::LoadDiscImage(DiscsDir() / "libcdio/cdda.cue").Catalog(), "0000010271955");
    EXPECT_EQ(drive::LoadDiscImage(DiscsDir() / "cdrdao/t5.toc").Catalog(), "1234567890123");
    EXPECT_EQ(drive::LoadDiscImage(DiscsDir() / "cdrdao/t6.toc").Tracks()[0].isrc, "DEMUA9800001");
}

// Single-FILE images without pregaps: frame N is bytes N * 2352 of the BIN.
TEST(SharedImageFrames, EveryFrameIsItsBinSector) {
    for (const char* sheet : {"libcdio/p1.cue", "libcdio-paranoia/hidden-track.cue", "libcdio/cdda_4_5.cue"}) {
        SCOPED_TRACE(sheet);
        const DiscImage disc = drive::LoadDiscImage(DiscsDir() / sheet);
        // The disc names its own BIN, so the expected bytes come from the very file the loader
        // resolved. The vectors compare equal only if the lengths agree too: a lead-out of 302
        // requires 302 * 2352 = 710304 bytes.
        const std::vector<std::uint8_t> bin = drivetest::Bytes(drivetest::ReadFile(disc.Files().at(0).Path()));
        std::vector<std::uint8_t> frames(std::size_t(disc.LeadOut()) * drive::kFrameBytes);
        ASSERT_TRUE(disc.ReadFrames(0, disc.LeadOut(), frames));
        EXPECT_TRUE(frames == bin);
    }
}

TEST(SharedImageFrames, TocSilenceReadsAsZeros) {
    const DiscImage disc = drive::LoadDiscImage(DiscsDir() / "cdrdao/t7.toc");
    // The buffer is filled with 0xEE first, so a byte that ReadFrames left untouched would fail
    // the zero check. Frames 4870 to 4879 straddle the start of track 2 at 4875, five on either
    // side.
    std::vector<std::uint8_t> frames(10 * drive::kFrameBytes, 0xEE);
    ASSERT_TRUE(disc.ReadFrames(4870, 10, frames));
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](std::uint8_t byte) { return byte == 0; }));
}

// Images the maker writes read back with the layout it planned, and every
// tagged frame sits at its own address; generated gaps read as silence.
struct MadeImageCase {
    const char* name;
    discmaker::DiscRecipe recipe;
};

class MadeImages : public ::testing::TestWithParam<MadeImageCase> {};

// Sets the length alone and leaves the signal at the recipe's default, which ReadBackAsPlanned
// expects to be frame tags on an audio track.
discmaker::TrackRecipe Tagged(std::uint32_t frames) {
    discmaker::TrackRecipe track;
    track.frames = frames;
    return track;
}

// Takes the track by value and returns the changed copy. The three lengths differ in content:
// pregap and postgap frames are expected to read as silence, while index 0 frames carry tagged
// audio ahead of the track's start.
discmaker::TrackRecipe WithGaps(discmaker::TrackRecipe track, std::uint32_t pregap, std::uint32_t index0,
                                std::uint32_t postgap) {
    track.pregapFrames = pregap;
    track.index0Frames = index0;
    track.postgapFrames = postgap;
    return track;
}

discmaker::TrackRecipe Data(discmaker::TrackType type, std::uint32_t frames) {
    discmaker::TrackRecipe track = Tagged(frames);
    track.type = type;
    track.copyPermitted = true;
    return track;
}

// Checks the half-open range from "from" up to, but not including, "to". The fatal assertion
// inside returns from this helper alone, so the calling test goes on with its remaining checks.
void ExpectSilence(const DiscImage& disc, std::uint32_t from, std::uint32_t to) {
    // A track without a gap gives an empty range, and there is nothing to read for it.
    if (from == to) return;
    std::vector<std::uint8_t> frames(std::size_t(to - from) * drive::kFrameBytes, 0xEE);
    ASSERT_TRUE(disc.ReadFrames(from, to - from, frames));
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](std::uint8_t byte) { return byte == 0; }))
        << "LBA " << from << " to " << to << " should be generated silence";
}

TEST_P(MadeImages, ReadBackAsPlanned) {
    TempDirectory folder;
    const discmaker::MadeDisc made = discmaker::MakeDisc(GetParam().recipe, folder / "disc.cue");
    const DiscImage disc = drive::LoadDiscImage(made.cueSheet);
    // Must be fatal: the loop below indexes the disc's tracks with positions taken from the plan.
    ASSERT_EQ(disc.Tracks().size(), made.tracks.size());
    EXPECT_EQ(disc.LeadOut(), made.leadOut);
    for (std::size_t i = 0; i < made.tracks.size(); ++i) {
        const discmaker::MadeTrack& plan = made.tracks[i];
        const discmaker::TrackRecipe& trackRecipe = GetParam().recipe.tracks[i];
        const drive::Track& track = disc.Tracks()[i];
        SCOPED_TRACE("track " + std::to_string(plan.number));
        EXPECT_EQ(track.number, plan.number);
        EXPECT_EQ(track.Start(), plan.start);
        EXPECT_EQ(track.control, plan.control);
        // The first index is where the track's area begins, whether that is index 0 of a gap or
        // index 1 of a track without one.
        EXPECT_EQ(track.indices.front().lba, plan.areaStart);
        ExpectSilence(disc, plan.areaStart, plan.areaStart + trackRecipe.pregapFrames);
        ExpectSilence(disc, plan.end - trackRecipe.postgapFrames, plan.end);
        // Data tracks have their table entries and gaps checked above; the tag check below is
        // applied to audio alone.
        if (plan.data) continue;
        // Tagged audio begins with the index 0 frames, so with index0Frames at 20 the check starts
        // 20 frames before the track's start. The count then stops short of the postgap, which
        // ExpectSilence has covered.
        const std::uint32_t first = plan.start - trackRecipe.index0Frames;
        const std::uint32_t count = plan.end - trackRecipe.postgapFrames - first;
        std::vector<std::uint8_t> frames(std::size_t(count) * drive::kFrameBytes);
        ASSERT_TRUE(disc.ReadFrames(first, count, frames));
        // The address passed in is the one the first frame's tag must carry, so audio shifted by a
        // single frame fails even if its bytes are otherwise intact.
        const auto mismatch = discmaker::VerifyTaggedBytes(frames, first);
        // The message operands are evaluated only when the expectation fails, so mismatch is
        // dereferenced only when it holds a value.
        EXPECT_FALSE(mismatch) << mismatch->Describe();
    }
}

discmaker::DiscRecipe Recipe(std::vector<discmaker::TrackRecipe> tracks, discmaker::FileLayout layout,
                             discmaker::AudioFileType files = discmaker::AudioFileType::Binary) {
    discmaker::DiscRecipe recipe;
    recipe.tracks = std::move(tracks);
    recipe.layout = layout;
    recipe.audioFiles = files;
    return recipe;
}

// The cases cover both file layouts, Mode 1 and Mode 2 data between audio tracks, and raw as well
// as WAVE audio files. Gaps appear on first, middle and last tracks, where an error in summing
// file and generated lengths would move the lead-out.
INSTANTIATE_TEST_SUITE_P(
    Maker, MadeImages,
    ::testing::Values(
        MadeImageCase{"OneFileWithGaps", Recipe({WithGaps(Tagged(100), 0, 20, 0), WithGaps(Tagged(80), 30, 0, 10),
                                                 Tagged(40), WithGaps(Tagged(60), 0, 15, 5)},
                                                discmaker::FileLayout::SingleFile)},
        MadeImageCase{"FilePerTrackMixedModes",
                      Recipe({Tagged(90), Data(discmaker::TrackType::Mode1, 50), WithGaps(Tagged(70), 75, 0, 0),
                              Data(discmaker::TrackType::Mode2, 30)},
                             discmaker::FileLayout::FilePerTrack)},
        MadeImageCase{"WaveFiles", Recipe({WithGaps(Tagged(50), 10, 0, 0), WithGaps(Tagged(60), 0, 12, 7), Tagged(20)},
                                          discmaker::FileLayout::FilePerTrack, discmaker::AudioFileType::Wave)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A WAVE whose samples end inside a frame is padded with silence, and a
// track made from a WAV input keeps the input's samples.
TEST(MadeImageFrames, WavInputEndingInsideAFrameIsPaddedWithSilence) {
    TempDirectory folder;
    // These are bare samples, without a header yet: 3 * 2352 + 400 = 7456 bytes. The 400 extra
    // bytes are 100 whole stereo samples, so the data ends inside a frame but not inside a sample.
    std::string wav = drivetest::ReadFile(DiscsDir() / "libcdio/cdda.bin").substr(0, 3 * drive::kFrameBytes + 400);
    const std::uint32_t dataBytes = std::uint32_t(wav.size());
    // The explicit length of 44 is needed because the literal holds zero bytes, at the first of
    // which a plain conversion from a C string would stop. The fields describe PCM, two channels,
    // 44100 Hz, 176400 bytes a second, 4 bytes per stereo sample and 16 bits.
    std::string header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\0\0\0\0",
                       44);
    // The data chunk's size lies at offset 40 in little-endian order: 7456 is 0x1D20, stored as 20
    // 1D 00 00.
    for (int i = 0; i < 4; ++i) header[40 + i] = char(dataBytes >> (8 * i));
    drivetest::WriteFile(folder / "in.wav", header + wav);

    discmaker::TrackRecipe track;
    track.signal.kind = discmaker::SignalKind::WavFile;
    track.signal.wavFile = folder / "in.wav";
    const discmaker::MadeDisc made = discmaker::MakeDisc(
        Recipe({track}, discmaker::FileLayout::FilePerTrack, discmaker::AudioFileType::Wave), folder / "w.cue");
    const DiscImage disc = drive::LoadDiscImage(made.cueSheet);
    // 7456 bytes fill three frames and part of a fourth, so the length is rounded up. The last
    // 9408 - 7456 = 1952 bytes are the padding checked at the end.
    ASSERT_EQ(disc.LeadOut(), 4u);
    std::vector<std::uint8_t> frames(4 * drive::kFrameBytes, 0xEE);
    ASSERT_TRUE(disc.ReadFrames(0, 4, frames));
    const std::vector<std::uint8_t> samples = drivetest::Bytes(wav);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), frames.begin()));
    EXPECT_TRUE(std::all_of(frames.begin() + wav.size(), frames.end(), [](std::uint8_t byte) { return byte == 0; }));
}

// Raw audio in a TOC is big-endian unless SWAP says otherwise; WAVE files
// and #offsets, start times and lengths place the samples.
TEST(TocFiles, RawAudioByteOrderOffsetsAndLengths) {
    TempDirectory folder;
    std::string raw(6 * drive::kFrameBytes, '\0');
    // Neighbouring bytes differ by 7, which makes a swapped pair visible, and the added frame
    // number helps to tell the frames apart: the same position in the next frame differs by 81
    // modulo 256.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = char(i * 7 + i / drive::kFrameBytes);
    // The four bytes in front of the samples are what #4 has to skip; if the offset were ignored,
    // each sample would be read from the wrong place.
    drivetest::WriteFile(folder / "a.raw", "HEAD" + raw);
    drivetest::WriteFile(folder / "disc.toc",
                         "CD_DA\n"
                         "TRACK AUDIO\n"
                         "FILE \"a.raw\" SWAP #4 0 00:00:02  // frames 0-1 as stored\n"
                         "FILE \"a.raw\" #4 00:00:03 1176    // frames 3-4, swapped; 1176 samples = 2 frames\n"
                         "TRACK AUDIO\n"
                         "DATAFILE \"a.raw\" #4 00:00:01     // one frame, swapped\n");
    const DiscImage disc = drive::LoadDiscImage(folder / "disc.toc");
    // The pieces are 2 + 2 frames for track 1 and 1 frame for track 2, so track 2 starts at 4 and
    // the disc ends at 5.
    ASSERT_EQ(disc.LeadOut(), 5u);
    EXPECT_EQ(disc.Tracks()[1].Start(), 4u);
    std::vector<std::uint8_t> frames(5 * drive::kFrameBytes);
    ASSERT_TRUE(disc.ReadFrames(0, 5, frames));
    auto rawByte = [&](std::size_t frame, std::size_t byte) {
        return std::uint8_t(raw[frame * drive::kFrameBytes + byte]);
    };
    auto readByte = [&](std::size_t frame, std::size_t byte) { return frames[frame * drive::kFrameBytes + byte]; };
    // Each step is one 16-bit sample. Disc frame 1 comes from raw frame 1 unchanged; disc frames
    // 2, 3 and 4 come from raw frames 3, 4 and 0 with the two bytes of each sample exchanged.
    for (std::size_t byte = 0; byte < drive::kFrameBytes; byte += 2) {
        EXPECT_EQ(readByte(1, byte), rawByte(1, byte));
        EXPECT_EQ(readByte(2, byte), rawByte(3, byte + 1));
        EXPECT_EQ(readByte(3, byte + 1), rawByte(4, byte));
        EXPECT_EQ(readByte(4, byte), rawByte(0, byte + 1));
    }
}

// INDEX items number from 02 on; 98 of them reach the last index number, 99
// (one more is refused, see BadImageTest).
TEST(TocFiles, IndexItemsNumberUpTo99) {
    TempDirectory folder;
    // Two seconds are 150 frames, enough to hold the last index at frame 98. Index 1 is implied at
    // frame 0, so the item for frame N gets number N + 1: frame 75 is written 0:1:0 and becomes
    // index 76.
    std::string toc = "TRACK AUDIO\nSILENCE 0:2:0\n";
    for (int frame = 1; frame <= 98; ++frame)
        toc += "INDEX 0:" + std::to_string(frame / 75) + ":" + std::to_string(frame % 75) + "\n";
    drivetest::WriteFile(folder / "disc.toc", toc);
    const auto indices = IndicesOf(drive::LoadDiscImage(folder / "disc.toc"), 0);
    ASSERT_EQ(indices.size(), 99u);
    EXPECT_EQ(indices.back(), (drive::TrackIndex{99, 98}));
}

// A count of samples is read whole, however many leading zeros it has.
TEST(TocFiles, SampleCountsWithLeadingZeros) {
    TempDirectory folder;
    // A frame holds 588 stereo samples, so 5880 samples are 10 frames; the zero-length item after
    // it adds nothing.
    drivetest::WriteFile(folder / "disc.toc", "TRACK AUDIO\nSILENCE 0000000000000005880\nSILENCE 0\n");
    EXPECT_EQ(drive::LoadDiscImage(folder / "disc.toc").LeadOut(), 10u);
}

// The file name is resolved from the sheet's folder, not from the working directory, and may climb
// out of it with "..".
TEST(CueFiles, SheetMayNameFilesOutsideItsFolder) {
    TempDirectory folder;
    drivetest::WriteFile(folder / "data/x.bin", std::string(3 * drive::kFrameBytes, '\x01'));
    drivetest::WriteFile(folder / "sheets/x.cue",
                         "FILE \"../data/x.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    EXPECT_EQ(drive::LoadDiscImage(folder / "sheets/x.cue").LeadOut(), 3u);
}

}  // namespace
