// Every conversion kernel this processor runs gives the bytes of the scalar
// reference, over volumes, lengths and placements that reach every head,
// vector and tail path of every kernel.
#include "ConversionBuffers.h"
#include "player/convert/KernelChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kOffsets[] = {0, 2, 4, 14};
constexpr std::uint32_t kChunk15 = 15 * 2352;
constexpr std::uint32_t kChunk30 = 30 * 2352;

// Whole pairs (odd counts among them), 100 samples, both chunk sizes, and
// counts with a remainder that must be ignored.
constexpr std::uint32_t kConvertBytes[] = {0, 4, 12, 28, 36, 124, 132, 200, 260, kChunk15, kChunk30, 2, 7, 202, 255};

// Sample counts, odd and even, around every block size of the swap
// variants (8 for the scalar steps, 32 per vector pass, 40 to align).
constexpr std::uint32_t kSwapSamples[] = {0,  1,  2,  3,  7,  8,  9,   15,  31,           32,          33,
                                          39, 40, 41, 63, 64, 65, 100, 101, kChunk15 / 2, kChunk30 / 2};
// Offsets for the swap: those of the conversion, and an odd one that takes
// the samples off their 2-byte boundary.
constexpr std::size_t kSwapOffsets[] = {0, 1, 2, 4, 14};

std::string KernelName(std::string_view name) { return std::string(name); }

// The reference: each sample read least significant byte first and stored
// in the host's order, nothing else changed.
std::vector<std::uint8_t> PlainSwap(const std::uint8_t* source, std::uint32_t samples,
                                    std::vector<std::uint8_t> output) {
    for (std::uint32_t sample = 0; sample < samples; ++sample) {
        const std::vector<std::uint8_t> bytes = HostBytes(source[2 * sample + 1], source[2 * sample]);
        std::copy(bytes.begin(), bytes.end(), output.begin() + 2 * sample);
    }
    return output;
}

class ConvertKernelMatchesReference : public testing::TestWithParam<ConvertKernel> {};

TEST_P(ConvertKernelMatchesReference, OverVolumesLengthsAndPlacements) {
    const ConvertKernel& kernel = GetParam();
    if (!KernelRuns(kernel)) GTEST_SKIP() << "this processor does not run the " << kernel.name << " kernel";
    int failures = 0;
    for (const std::uint32_t byteCount : kConvertBytes) {
        for (const std::size_t sourceOffset : kOffsets) {
            PlacedBuffer source(sourceOffset, byteCount);
            FillSamples(source.data(), source.size());
            for (const std::uint8_t first : kEdgeVolumes) {
                for (const std::uint8_t second : kEdgeVolumes) {
                    PlacedBuffer expected(0, byteCount);
                    ConvertChunk(source.data(), expected.data(), byteCount, first, second);
                    for (const std::size_t destinationOffset : kOffsets) {
                        PlacedBuffer destination(destinationOffset, byteCount, 16);
                        kernel.convert(source.data(), destination.data(), byteCount, first, second);
                        if (destination.Bytes() == expected.Bytes() && destination.GuardsIntact()) continue;
                        ADD_FAILURE() << kernel.name << " differs from the reference: " << byteCount
                                      << " bytes, volumes " << int{first} << "/" << int{second} << ", source +"
                                      << sourceOffset << ", destination +" << destinationOffset;
                        if (++failures == 10) return;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Built, ConvertKernelMatchesReference,
                         testing::ValuesIn(BuiltConvertKernels().begin(), BuiltConvertKernels().end()),
                         [](const testing::TestParamInfo<ConvertKernel>& kernel) {
                             return KernelName(kernel.param.name);
                         });

class SwapKernelMatchesReference : public testing::TestWithParam<SwapKernel> {};

TEST_P(SwapKernelMatchesReference, OverLengthsAndPlacements) {
    const SwapKernel& kernel = GetParam();
    if (!KernelRuns(kernel)) GTEST_SKIP() << "this processor does not run the " << kernel.name << " kernel";
    int failures = 0;
    for (const std::uint32_t samples : kSwapSamples) {
        for (const std::size_t sourceOffset : kSwapOffsets) {
            PlacedBuffer source(sourceOffset, 2 * samples);
            FillSamples(source.data(), source.size());
            for (const std::size_t destinationOffset : kSwapOffsets) {
                PlacedBuffer destination(destinationOffset, 2 * samples, 16);
                const std::vector<std::uint8_t> expected = PlainSwap(source.data(), samples, destination.Bytes());
                kernel.swap(source.data(), destination.data(), samples);
                if (destination.Bytes() == expected && destination.GuardsIntact()) continue;
                ADD_FAILURE() << kernel.name << " differs from a plain swap: " << samples << " samples, source +"
                              << sourceOffset << ", destination +" << destinationOffset;
                if (++failures == 10) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Built, SwapKernelMatchesReference,
                         testing::ValuesIn(BuiltSwapKernels().begin(), BuiltSwapKernels().end()),
                         [](const testing::TestParamInfo<SwapKernel>& kernel) {
                             return KernelName(kernel.param.name);
                         });

// The choice made at start-up is a kernel this processor runs, and no kernel
// preferred over it would run.
TEST(ChosenConvertChunk, IsTheMostPreferredKernelThatRuns) {
    const ConvertFunction chosen = ChosenConvertChunk();
    const auto kernels = BuiltConvertKernels();
    const auto position = std::find_if(kernels.begin(), kernels.end(),
                                       [&](const ConvertKernel& kernel) { return kernel.convert == chosen; });
    ASSERT_NE(position, kernels.end());
    EXPECT_TRUE(KernelRuns(*position));
    EXPECT_TRUE(
        std::none_of(position + 1, kernels.end(), [](const ConvertKernel& kernel) { return KernelRuns(kernel); }))
        << "a preferred kernel runs but " << position->name << " was chosen";
}

}  // namespace
