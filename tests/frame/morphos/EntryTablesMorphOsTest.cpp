// The MorphOS function table as the system builds the library from it.
#include "support/LoadedLibrary.h"
#include "system/exec/JumpTable.h"
#include "tunavox/Functions.h"

namespace {

TEST(EntryTablesMorphOs, SeventeenNativeEntriesInFrontOfTheBase) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    Library* base = library.Base();
    for (LONG offset = -6; offset >= -102; offset -= 6) EXPECT_TRUE(exec::HasNativeVector(base, offset)) << offset;
    EXPECT_FALSE(exec::HasNativeVector(base, -108));
    EXPECT_EQ(tunavox::VectorOffset(tunavox::Slot::CDPlayAddr), -102);
    // LibReserved, the fourth entry, answers 0.
    EXPECT_EQ(exec::Call68kVector(base, -24), 0u);
}

}  // namespace
