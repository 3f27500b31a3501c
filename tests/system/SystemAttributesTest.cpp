// The system attribute query: the AltiVec answer, its test override, and the
// count of queries that tells whether a caller asked.
#include "system/exec/SystemAttributes.h"

#include <gtest/gtest.h>

namespace {

// Forces the AltiVec answer and checks the byte count returned, the value written and the query
// counter. The counter outlives a single test, so it is reset before each one, and the override is
// dropped afterwards so that it cannot reach other tests.
class SystemAttributes : public testing::Test {
protected:
    void SetUp() override { exec::ResetSystemAttributeQueries(); }
    void TearDown() override { exec::ClearAltivecOverride(); }

    static ULONG AskAltivec(ULONG& answer) {
        return exec::NewGetSystemAttrs(&answer, sizeof answer, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    }
};

TEST_F(SystemAttributes, OverrideDecidesTheAltivecAnswer) {
    ULONG answer = 0xDEADBEEF;
    exec::SetHasAltivec(true);
    EXPECT_EQ(AskAltivec(answer), 4u);
    EXPECT_NE(answer, 0u);
    exec::SetHasAltivec(false);
    EXPECT_EQ(AskAltivec(answer), 4u);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(exec::SystemAttributeQueries(), 2u);
}

TEST_F(SystemAttributes, UnknownAttributeOrShortResultWritesNothing) {
    ULONG answer = 0xDEADBEEF;
    EXPECT_EQ(exec::NewGetSystemAttrs(&answer, sizeof answer, 9999, nullptr), 0u);
    EXPECT_EQ(answer, 0xDEADBEEFu);
    UWORD shortAnswer = 0xBEEF;
    exec::SetHasAltivec(true);
    // The answer takes four bytes and the buffer has two: the query returns 0 and leaves the
    // buffer alone instead of writing a part.
    EXPECT_EQ(exec::NewGetSystemAttrs(&shortAnswer, sizeof shortAnswer, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr), 0u);
    EXPECT_EQ(shortAnswer, 0xBEEF);
    EXPECT_EQ(exec::SystemAttributeQueries(), 2u) << "every query counts, answered or not";
}

}  // namespace
