// The chunk conversion of each build gives the bytes of ConvertChunk; the
// MorphOS 52.7 build plays full volume through the byte-swap routine its
// library base recorded.
#include "ConversionBuffers.h"
#include "player/convert/ConvertChunk.h"
#include "player/convert/ConvertPlayerChunk.h"
#include "player/convert/KernelChoice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const BuildProfile* const kProfiles[] = {&kOs4Profile, &kMorphOs527Profile, &kMorphOs526Profile};

std::string ProfileName(const BuildProfile& profile) {
    switch (profile.kind) {
    case BuildKind::Os4: return "AmigaOS 4";
    case BuildKind::MorphOs527: return "MorphOS 52.7";
    case BuildKind::MorphOs526: return "MorphOS 52.6";
    }
    return "?";
}

// The swap variants this processor runs, as a library base could record them.
std::vector<SwapKernel> RunnableSwapKernels() {
    std::vector<SwapKernel> runnable;
    for (const SwapKernel& kernel : BuiltSwapKernels()) {
        if (KernelRuns(kernel)) runnable.push_back(kernel);
    }
    return runnable;
}

// A whole chunk of each build's size, from buffers placed as the player
// places them (16-byte aligned) and not.
TEST(ConvertPlayerChunk, EveryBuildGivesTheReferenceBytes) {
    for (const BuildProfile* profile : kProfiles) {
        const std::uint32_t byteCount = profile->writeChunkFrames * kFrameBytes;
        for (const std::size_t offset : {0u, 2u}) {
            PlacedBuffer source(offset, byteCount);
            FillSamples(source.data(), source.size());
            for (const SwapKernel& swap : RunnableSwapKernels()) {
                for (const std::uint8_t left : kEdgeVolumes) {
                    for (const std::uint8_t right : kEdgeVolumes) {
                        SCOPED_TRACE(testing::Message() << ProfileName(*profile) << ", offset " << offset << ", swap "
                                                        << swap.name << ", volumes " << int{left} << "/" << int{right});
                        PlacedBuffer expected(offset, byteCount);
                        ConvertChunk(source.data(), expected.data(), byteCount, left, right);
                        PlacedBuffer destination(offset, byteCount, 16);
                        ConvertPlayerChunk(source.data(), destination.data(), byteCount, {left, right}, swap.swap,
                                           *profile);
                        ASSERT_EQ(destination.Bytes(), expected.Bytes());
                        ASSERT_TRUE(destination.GuardsIntact());
                    }
                }
            }
        }
    }
}

// Records the calls of a library base's byte-swap routine.
struct SwapCall {
    const void* source;
    void* destination;
    std::uint32_t samples;
};
std::vector<SwapCall> swapCalls;

void RecordingSwap(const void* source, void* destination, std::uint32_t samples) {
    swapCalls.push_back({source, destination, samples});
    SwapSamplesScalar(source, destination, samples);
}

TEST(ConvertPlayerChunk, FullVolumeOfMorphOs527GoesThroughTheRecordedSwap) {
    constexpr std::uint32_t kBytes = 30 * kFrameBytes;
    std::vector<std::uint8_t> source(kBytes), destination(kBytes);
    FillSamples(source.data(), source.size());

    swapCalls.clear();
    ConvertPlayerChunk(source.data(), destination.data(), kBytes, {255, 255}, RecordingSwap, kMorphOs527Profile);
    ASSERT_EQ(swapCalls.size(), 1u);
    EXPECT_EQ(swapCalls[0].source, source.data());
    EXPECT_EQ(swapCalls[0].destination, destination.data());
    EXPECT_EQ(swapCalls[0].samples, kBytes / 2);

    swapCalls.clear();
    for (const ChannelVolumes volumes : {ChannelVolumes{255, 254}, ChannelVolumes{0, 255}, ChannelVolumes{0, 0}}) {
        ConvertPlayerChunk(source.data(), destination.data(), kBytes, volumes, RecordingSwap, kMorphOs527Profile);
    }
    EXPECT_TRUE(swapCalls.empty()) << "only full volume on both channels takes the swap";
}

// The other builds have no swap routine in their base: they never call one.
TEST(ConvertPlayerChunk, OtherBuildsNeedNoSwapRoutine) {
    constexpr std::uint32_t kBytes = 15 * kFrameBytes;
    std::vector<std::uint8_t> source(kBytes), destination(kBytes), expected(kBytes);
    FillSamples(source.data(), source.size());
    ConvertChunk(source.data(), expected.data(), kBytes, 255, 255);
    for (const BuildProfile* profile : {&kOs4Profile, &kMorphOs526Profile}) {
        ConvertPlayerChunk(source.data(), destination.data(), kBytes, {255, 255}, nullptr, *profile);
        EXPECT_EQ(destination, expected) << ProfileName(*profile);
    }
}

}  // namespace
