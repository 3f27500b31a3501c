// The processor query and the conversion kernels chosen from it, against
// the processor the run was started on: the 7450 run must run the AltiVec
// kernels and the 750 run must run without them.
#include "platform/Processor.h"
#include "player/convert/KernelChoice.h"
#include "support/RunProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::InstructionSet;

constexpr bool kPowerPcHost = TUNAVOX_HOST_POWERPC;

std::vector<std::string> RunnableSwapKernels() {
    std::vector<std::string> names;
    for (const SwapKernel& kernel : BuiltSwapKernels()) {
        if (KernelRuns(kernel)) names.emplace_back(kernel.name);
    }
    return names;
}

class Processor : public testing::Test {
protected:
    void SetUp() override {
        run_ = tunavox::test::ProcessorOfThisRun(kPowerPcHost);
        ASSERT_TRUE(run_.hasAltivec.has_value()) << run_.model;
    }
    bool RunHasAltivec() const { return *run_.hasAltivec; }

    tunavox::test::RunProcessor run_;
};

TEST_F(Processor, QueryAnswersWhetherTheRunsProcessorHasAltivec) {
    EXPECT_EQ(platform::ProcessorSupports(InstructionSet::Altivec), RunHasAltivec()) << "CPU model " << run_.model;
    EXPECT_TRUE(platform::ProcessorSupports(InstructionSet::Baseline));
}

TEST_F(Processor, SwapKernelsThatRunFollowTheModel) {
    std::vector<std::string> expected;
    if (kPowerPcHost) {
        expected = RunHasAltivec() ? std::vector<std::string>{"scalar", "altivec"} : std::vector<std::string>{"scalar"};
    } else {
        expected = {"scalar", "copy"};
    }
    EXPECT_EQ(RunnableSwapKernels(), expected) << "CPU model " << run_.model;
}

TEST_F(Processor, ChosenConvertKernelFollowsTheModel) {
    // PowerPC applies the volume with the scalar reference alone; every
    // x86_64 processor has at least SSE2.
    if (kPowerPcHost) {
        EXPECT_EQ(ChosenConvertChunk(), &ConvertChunk);
    } else {
        EXPECT_NE(ChosenConvertChunk(), &ConvertChunk);
        EXPECT_TRUE(platform::ProcessorSupports(InstructionSet::Sse2));
    }
}

}  // namespace
