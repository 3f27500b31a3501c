// The frame-tagged signal and its checker, and the disc maker's refusals.
#include "DriveTestSupport.h"

#include "tools/discmaker/DiscMaker.h"
#include "tools/discmaker/FrameTag.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using discmaker::kBytesPerFrame;
using discmaker::kSamplesPerFrame;
using Bytes = std::vector<std::uint8_t>;

// The frames run on from firstLba without a gap, so a checker given the same LBA must find nothing
// wrong. The tests damage such a stream or check it against another start.
Bytes TaggedFrames(std::uint32_t firstLba, std::uint32_t frames) {
    Bytes bytes(std::size_t(frames) * kBytesPerFrame);
    discmaker::WriteTaggedBytes(firstLba, bytes);
    return bytes;
}

TEST(FrameTag, EverySampleDecodesToItsOwnPosition) {
    // The positions lie on edges: 587 and 588 are the last sample of one frame and the first of
    // the next, 16383 and 16384 stand on both sides of 2 to the 14th, and the last is the highest
    // position a tag can hold.
    for (const std::uint64_t position :
         {std::uint64_t(0), std::uint64_t(587), std::uint64_t(588), std::uint64_t(16383), std::uint64_t(16384),
          discmaker::TagPosition(449849, 587), discmaker::kTagPositions - 1}) {
        const discmaker::StereoSample sample = discmaker::TagSample(position);
        // Each channel keeps to 14 signed bits, 16384 values from -8192 to 8191. Louder samples
        // can therefore be told from tags, as the 20000 below shows.
        EXPECT_GE(sample.left, -8192);
        EXPECT_LE(sample.left, 8191);
        EXPECT_GE(sample.right, -8192);
        EXPECT_LE(sample.right, 8191);
        EXPECT_EQ(discmaker::DecodeTagSample(sample), position);
    }
    EXPECT_FALSE(discmaker::DecodeTagSample({20000, 0})) << "too loud to be a tag";
    // If position 0 were coded as zeros, silent audio would pass for the start of a tagged stream.
    EXPECT_NE(discmaker::TagSample(0), (discmaker::StereoSample{0, 0})) << "silence is no tag";
}

TEST(FrameTag, CheckerAcceptsTheRightFramesOnly) {
    // The checker returns an empty optional when all samples match, so false means a good stream
    // here and in the tests below.
    EXPECT_FALSE(discmaker::VerifyTaggedBytes(TaggedFrames(1000, 5), 1000));
    const auto wrongStart = discmaker::VerifyTaggedBytes(TaggedFrames(1000, 5), 1001);
    ASSERT_TRUE(wrongStart);
    // A stream that starts one frame off is wrong from its first sample, and the index counts from
    // the start of the stream, not of the disc.
    EXPECT_EQ(wrongStart->sampleIndex, 0u);
}

// firstBadSample counts stereo samples of four bytes from the start of the damaged stream. The
// description is a part of the text that Describe must give.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    std::uint64_t firstBadSample;
    const char* described;
};

class FrameTagDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(FrameTagDamage, IsFoundAtItsFirstSample) {
    // Six frames, LBA 500 to 505, so frame n of the stream should carry LBA 500 + n.
    Bytes stream = TaggedFrames(500, 6);
    GetParam().apply(stream);
    const auto mismatch = discmaker::VerifyTaggedBytes(stream, 500);
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->sampleIndex, GetParam().firstBadSample);
    EXPECT_NE(mismatch->Describe().find(GetParam().described), std::string::npos) << mismatch->Describe();
}

// With frame 2 erased, sample 2 * 588 = 1176 carries LBA 503 where 502 is due. The flipped byte is
// number 101 of frame 5, and 101 / 4 = 25 gives the sample. Erasing bytes 40 to 47 drops two
// samples, so the stream goes wrong at sample 40 / 4 = 10; being less than a frame, that shift
// must not be called a skip.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTagDamage,
    ::testing::Values(Damage{"SkippedFrame",
                             [](Bytes& s) { s.erase(s.begin() + 2 * kBytesPerFrame, s.begin() + 3 * kBytesPerFrame); },
                             2 * kSamplesPerFrame, "frames skipped"},
                      Damage{"RepeatedFrame",
                             [](Bytes& s) {
                                 // Frame 3 is copied out first, because a vector may not insert a
                                 // range of its own elements. The copy lands where frame 4 should
                                 // be, so the samples of frame 3 itself are still right and the
                                 // first wrong one is 4 * 588.
                                 const Bytes frame(s.begin() + 3 * kBytesPerFrame, s.begin() + 4 * kBytesPerFrame);
                                 s.insert(s.begin() + 4 * kBytesPerFrame, frame.begin(), frame.end());
                             },
                             4 * kSamplesPerFrame, "frames repeated"},
                      Damage{"OneByteFlipped", [](Bytes& s) { s[5 * kBytesPerFrame + 101] ^= 0x40; },
                             5 * kSamplesPerFrame + 25, "found"},
                      Damage{"SilencedFrame",
                             [](Bytes& s) { std::fill(s.begin() + kBytesPerFrame, s.begin() + 2 * kBytesPerFrame, 0); },
                             kSamplesPerFrame, "expected LBA 501 sample 0, found silence"},
                      Damage{"ShiftedBySamples", [](Bytes& s) { s.erase(s.begin() + 40, s.begin() + 48); }, 10,
                             "corrupted"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FrameTag, HostOrderSamplesAreCheckedAlike) {
    std::vector<std::int16_t> samples;
    // The start is a sample position, not an LBA. Samples 300 to 1475 begin inside a frame and
    // cross two frame borders, at 588 and 1176.
    for (std::uint64_t position = 300; position < 300 + 2 * kSamplesPerFrame; ++position) {
        const auto sample = discmaker::TagSample(position);
        samples.push_back(sample.left);
        samples.push_back(sample.right);
    }
    EXPECT_FALSE(discmaker::VerifyTaggedSamples(samples, 300));
    // Left and right alternate, so elements 10 and 11 are the two channels of sample 10 / 2 = 5.
    std::swap(samples[10], samples[11]);  // channels swapped
    const auto mismatch = discmaker::VerifyTaggedSamples(samples, 300);
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->sampleIndex, 5u);
}

// The change is made to a plain recipe of two tracks, so the refusal comes from that one edit.
struct RefusedRecipe {
    const char* name;
    std::function<void(discmaker::DiscRecipe&)> change;
    const char* message;
};

class DiscMakerRefuses : public ::testing::TestWithParam<RefusedRecipe> {};

TEST_P(DiscMakerRefuses, RecipesNoSheetCanExpress) {
    drivetest::TempDirectory folder;
    discmaker::DiscRecipe recipe;
    // Two tracks let a case edit tracks[1], and they make a first number of 99 too high, as the
    // second track would be 100.
    recipe.tracks.resize(2);
    GetParam().change(recipe);
    try {
        discmaker::MakeDisc(recipe, folder / "x.cue");
        // FAIL returns from the test at once, so the check for a left-over sheet runs only after a
        // refusal.
        FAIL() << "made the disc";
    } catch (const discmaker::DiscMakerError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
    // A refused recipe must leave no sheet behind that could be taken for a finished disc.
    EXPECT_FALSE(std::filesystem::exists(folder / "x.cue"));
}

// The cases change a single setting where one is enough. PREGAP and INDEX 00 clash only when both
// are set on a track, and the missing WAV file needs its signal kind as well as its path, which
// the message must repeat.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscMakerRefuses,
    ::testing::Values(RefusedRecipe{"NoTracks", [](auto& s) { s.tracks.clear(); }, "at least one track"},
                      RefusedRecipe{"PregapAndIndexZero",
                                    [](auto& s) {
                                        s.tracks[1].pregapFrames = 10;
                                        s.tracks[1].index0Frames = 10;
                                    },
                                    "either a PREGAP or INDEX 00"},
                      RefusedRecipe{"WaveInOneFile", [](auto& s) { s.audioFiles = discmaker::AudioFileType::Wave; },
                                    "one file per track"},
                      RefusedRecipe{"ShortCatalog", [](auto& s) { s.catalog = "12345"; }, "13 digits"},
                      RefusedRecipe{"TrackNumbersPast99", [](auto& s) { s.firstTrackNumber = 99; }, "between 1 and 99"},
                      RefusedRecipe{"EmptyTrack", [](auto& s) { s.tracks[0].frames = 0; }, "at least one frame"},
                      RefusedRecipe{"MissingWav",
                                    [](auto& s) {
                                        s.tracks[0].signal.kind = discmaker::SignalKind::WavFile;
                                        s.tracks[0].signal.wavFile = "/nonexistent/in.wav";
                                    },
                                    "/nonexistent/in.wav"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
