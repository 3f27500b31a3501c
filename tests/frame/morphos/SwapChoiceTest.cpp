// How MorphOS build 52.7 chooses its byte-swap routine at initialisation.
// Only that build records one, so only its tree builds this file.
#include "frame/entries/morphos/LibraryEntries.h"
#include "player/convert/SwapSamples.h"
#include "support/LibraryBase.h"
#include "support/LoadedLibrary.h"
#include "support/RunProcessor.h"

namespace {

// Creates the library under a chosen exec version and AltiVec answer, then checks which byte-swap
// routine the base records and how often exec was asked. The choice is made while the library is
// created, so overrides have to be set before the LoadedLibrary. Exec 50 is not asked and leads to
// the scalar routine; from exec 51 the answer decides.
static_assert(kProfile.conversionFastPaths, "only MorphOS build 52.7 records a swap routine");

class SwapChoice : public ::testing::Test {
protected:
    // The query counter is global, so exact counts need a fresh start in each test.
    void SetUp() override { exec::ResetSystemAttributeQueries(); }
    void TearDown() override {
        exec::ClearAltivecOverride();
        exec::SetExecVersion(0);
    }
};

TEST_F(SwapChoice, OldExecIsNotAskedAndGetsTheScalarRoutine) {
    exec::SetExecVersion(50);
    // AltiVec is reported as present, so only the version can explain the scalar routine.
    exec::SetHasAltivec(true);
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(TunavoxBaseOf(library.Base())->SwapSamples, &SwapSamplesScalar);
    EXPECT_EQ(exec::SystemAttributeQueries(), 0u);
}

TEST_F(SwapChoice, NewerExecIsAskedOnce) {
    for (bool hasAltivec : {true, false}) {
        // Without this the second pass would count 2 queries. The library lives inside the loop
        // body, so each pass creates a new one and chooses again.
        exec::ResetSystemAttributeQueries();
        exec::SetExecVersion(51);
        exec::SetHasAltivec(hasAltivec);
        LoadedLibrary library;
        ASSERT_TRUE(library.Loaded());
        EXPECT_EQ(TunavoxBaseOf(library.Base())->SwapSamples, hasAltivec ? &SwapSamplesVector : &SwapSamplesScalar);
        EXPECT_EQ(exec::SystemAttributeQueries(), 1u);
    }
}

// Without any override: the routine of the processor the run started on.
TEST_F(SwapChoice, RecordsTheRoutineOfTheRunsProcessor) {
    const auto run = tunavox::test::ProcessorOfThisRun(TUNAVOX_HOST_POWERPC);
    ASSERT_TRUE(run.hasAltivec.has_value()) << run.model;
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(TunavoxBaseOf(library.Base())->SwapSamples, *run.hasAltivec ? &SwapSamplesVector : &SwapSamplesScalar)
        << "CPU model " << run.model;
}

}  // namespace
