// How MorphOS build 52.7 chooses its byte-swap routine at initialisation.
#include "frame/morphos/LibraryEntries.h"
#include "support/LoadedLibrary.h"

namespace {

class SwapChoice : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kProfile.conversionFastPaths) GTEST_SKIP() << "only MorphOS build 52.7 records a swap routine";
        exec::ResetSystemAttributeQueries();
    }
    void TearDown() override {
        exec::ClearAltivecOverride();
        exec::SetExecVersion(0);
    }

    // The routine the base records, seen as a plain function pointer. A
    // template, so the build without the field never compiles the access.
    template <typename Base> static SwapSamplesFunction Chosen(Base* base) {
        if constexpr (kProfile.conversionFastPaths) return base->SwapSamples;
        else return nullptr;
    }
};

TEST_F(SwapChoice, OldExecIsNotAskedAndGetsTheScalarRoutine) {
    exec::SetExecVersion(50);
    exec::SetHasAltivec(true);
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(Chosen(library.Base()), &SwapSamplesScalar);
    EXPECT_EQ(exec::SystemAttributeQueries(), 0u);
}

TEST_F(SwapChoice, NewerExecIsAskedOnce) {
    for (bool hasAltivec : {true, false}) {
        exec::ResetSystemAttributeQueries();
        exec::SetExecVersion(51);
        exec::SetHasAltivec(hasAltivec);
        LoadedLibrary library;
        ASSERT_TRUE(library.Loaded());
        EXPECT_EQ(Chosen(library.Base()), hasAltivec ? &SwapSamplesVector : &SwapSamplesScalar);
        EXPECT_EQ(exec::SystemAttributeQueries(), 1u);
    }
}

}  // namespace
