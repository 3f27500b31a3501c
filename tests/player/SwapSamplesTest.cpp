// SwapSamples: how the vector variant divides a call, and the byte-level
// results of both variants at the placements the player and callers use.
#include "ConversionBuffers.h"
#include "player/convert/KernelChoice.h"
#include "player/convert/SwapPlan.h"
#include "player/convert/SwapSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct PlanCase {
    std::size_t sourceOffset;
    std::size_t destinationOffset;
    std::uint32_t samples;
    SwapPlan expected;
};

constexpr PlanCase kPlanCases[] = {
    {2, 2, 100, {7, 64, 29}},                               // aligned by 7 scalar samples, two vector passes, 29 left
    {0, 0, 35280, {0, 35264, 16}},                          // a 30-frame chunk: 1102 passes and 16 samples
    {0, 0, 17640, {0, 17632, 8}},                           // a 15-frame chunk
    {0, 0, 31, {0, 0, 31}},                                 // aligned but shorter than one pass
    {0, 0, 0, {0, 0, 0}},          {2, 2, 40, {7, 32, 1}},  // the least count worth aligning
    {2, 2, 39, {39, 0, 0}},                                 // one short of it: all scalar
    {14, 14, 41, {1, 32, 8}},      {4, 4, 64, {6, 32, 26}},
    {1, 1, 100, {100, 0, 0}},                                  // samples off their 2-byte boundary
    {3, 3, 100, {100, 0, 0}},      {0, 2, 100, {100, 0, 0}},   // placed differently: all scalar
    {2, 4, 100, {100, 0, 0}},      {18, 2, 100, {7, 64, 29}},  // equal modulo 16 is enough
};

TEST(SwapPlan, DividesCallsBetweenScalarAndVector) {
    for (const PlanCase& plan : kPlanCases) {
        SCOPED_TRACE(testing::Message() << "source +" << plan.sourceOffset << ", destination +"
                                        << plan.destinationOffset << ", " << plan.samples << " samples");
        const PlacedBuffer source(plan.sourceOffset, 2 * plan.samples);
        const PlacedBuffer destination(plan.destinationOffset, 2 * plan.samples);
        const SwapPlan actual = PlanSwap(source.data(), destination.data(), plan.samples);
        EXPECT_EQ(actual.scalarHead, plan.expected.scalarHead);
        EXPECT_EQ(actual.vectorSamples, plan.expected.vectorSamples);
        EXPECT_EQ(actual.scalarTail, plan.expected.scalarTail);
    }
}

class SwapVariant : public testing::TestWithParam<SwapKernel> {
protected:
    void SetUp() override {
        if (!KernelRuns(GetParam())) GTEST_SKIP() << "this processor does not run the " << GetParam().name << " kernel";
    }
};

TEST_P(SwapVariant, FullVolumeByteExample) {
    const std::uint8_t input[2] = {0x34, 0x12};
    std::uint8_t output[2] = {};
    GetParam().swap(input, output, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(output, output + 2), HostBytes(0x12, 0x34));
}

// 100 samples 2 bytes past a 16-byte boundary, the case split 7 / 64 / 29.
TEST_P(SwapVariant, HundredSamplesTwoBytesPastBoundary) {
    PlacedBuffer source(2, 200);
    FillSamples(source.data(), source.size());
    PlacedBuffer destination(2, 200, 16);
    GetParam().swap(source.data(), destination.data(), 100);
    for (std::size_t sample = 0; sample < 100; ++sample) {
        const std::uint8_t* in = source.data() + 2 * sample;
        EXPECT_EQ(std::vector<std::uint8_t>(destination.data() + 2 * sample, destination.data() + 2 * sample + 2),
                  HostBytes(in[1], in[0]))
            << "sample " << sample;
    }
    EXPECT_TRUE(destination.GuardsIntact());
}

TEST_P(SwapVariant, ZeroSamplesWriteNothing) {
    PlacedBuffer source(2, 2);
    PlacedBuffer destination(2, 0, 4);
    GetParam().swap(source.data(), destination.data(), 0);
    EXPECT_TRUE(destination.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Built, SwapVariant, testing::ValuesIn(BuiltSwapKernels().begin(), BuiltSwapKernels().end()),
                         [](const testing::TestParamInfo<SwapKernel>& kernel) {
                             return std::string(kernel.param.name);
                         });

}  // namespace
