// Memory: clearing, alignment, the bookkeeping behind FreeMem/FreeVec and
// failing allocations on purpose.
#include "system/exec/FaultInjection.h"
#include "system/exec/Memory.h"
#include "system/exec/SysObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

// Exercises exec's allocation calls and the accounting behind them. The fixture notes the bytes in
// use before a test and expects the same figure afterwards, so each test has to free what it
// allocates, with the call and size that fit the allocation. Faults are armed by counting
// allocations and are cleared at the end of a test. The helpers check fill values and turn
// pointers into numbers for the alignment checks.
bool AllBytesAre(const void* memory, std::size_t size, UBYTE value) {
    const auto* bytes = static_cast<const UBYTE*>(memory);
    return std::all_of(bytes, bytes + size, [value](UBYTE byte) { return byte == value; });
}

std::uintptr_t Address(const void* memory) { return reinterpret_cast<std::uintptr_t>(memory); }

class Memory : public testing::Test {
protected:
    void SetUp() override { baseline = exec::BytesInUse(); }
    void TearDown() override {
        // Armed failures are global state, so they are cleared here to keep them from reaching the
        // next test.
        exec::faults::Reset();
        EXPECT_EQ(exec::BytesInUse(), baseline) << "the test leaked memory";
    }
    std::uint64_t baseline = 0;
};

TEST_F(Memory, ClearedMemoryIsZeroAndOtherMemoryIsNot) {
    constexpr ULONG kSize = 4096;
    APTR cleared = exec::AllocMem(kSize, MEMF_CLEAR);
    APTR plain = exec::AllocMem(kSize, MEMF_ANY);
    ASSERT_NE(cleared, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(AllBytesAre(cleared, kSize, 0));
    // A caller that forgets to clear must not be saved by luck.
    EXPECT_FALSE(AllBytesAre(plain, kSize, 0));
    // The accounting counts the sizes asked for, without any overhead: two blocks of 4096 add
    // exactly 8192.
    EXPECT_EQ(exec::BytesInUse(), baseline + 2 * kSize);
    exec::FreeMem(cleared, kSize);
    exec::FreeMem(plain, kSize);
}

TEST_F(Memory, NullAndEmptyRequests) {
    // An empty request yields null, and the frees below must accept null without changing the
    // count.
    EXPECT_EQ(exec::AllocMem(0, MEMF_ANY), nullptr);
    EXPECT_EQ(exec::AllocVec(0, MEMF_ANY), nullptr);
    exec::FreeMem(nullptr, 100);
    exec::FreeVec(nullptr);
}

struct AlignedCase {
    ULONG size;
    ULONG alignment;
    ULONG offset;
};

// Inherits the leak check from Memory, so it also applies to each aligned case.
class AlignedMemory : public Memory, public testing::WithParamInterface<AlignedCase> {};

TEST_P(AlignedMemory, TheByteAtTheOffsetIsAligned) {
    const AlignedCase& c = GetParam();
    auto* memory = static_cast<UBYTE*>(exec::AllocMemAligned(c.size, MEMF_CLEAR, c.alignment, c.offset));
    ASSERT_NE(memory, nullptr);
    // The alignment applies to the address at the offset, not to the start of the block. With
    // alignment 128 and offset 127, the block itself must start 1 byte past a multiple of 128.
    EXPECT_EQ(Address(memory + c.offset) % c.alignment, 0u);
    EXPECT_TRUE(AllBytesAre(memory, c.size, 0));
    memory[c.size - 1] = 1;  // the whole block is usable
    exec::FreeMem(memory, c.size);
}

// The last case has an offset of 48 in a block of 10 bytes: the aligned address may lie beyond the
// block, so it is only computed and never read.
INSTANTIATE_TEST_SUITE_P(Cases, AlignedMemory,
                         testing::Values(AlignedCase{70560, 32, 0}, AlignedCase{705600, 32, 0},
                                         AlignedCase{100, 4096, 0}, AlignedCase{100, 64, 8}, AlignedCase{33, 128, 127},
                                         AlignedCase{10, 16, 48}));

TEST_F(Memory, AllocVecTagsTakesTypeAlignmentAndFillValue) {
    // The fill value is used without MEMF_CLEAR; the second tag list below asks for zeroes through
    // the memory type instead.
    const TagItem filled[] = {{AVT_Type, MEMF_SHARED}, {AVT_Alignment, 256}, {AVT_ClearWithValue, 0x5A}, {TAG_END, 0}};
    APTR memory = exec::AllocVecTags(1000, filled);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Address(memory) % 256, 0u);
    EXPECT_TRUE(AllBytesAre(memory, 1000, 0x5A));
    exec::FreeVec(memory);

    const TagItem cleared[] = {{AVT_Type, MEMF_SHARED | MEMF_CLEAR}, {TAG_END, 0}};
    memory = exec::AllocVecTags(35280, cleared);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(AllBytesAre(memory, 35280, 0));
    exec::FreeVec(memory);
}

TEST_F(Memory, CopyMemCopiesBytes) {
    const char source[] = "tunavox";
    char destination[sizeof source] = {};
    exec::CopyMem(source, destination, sizeof source);
    EXPECT_STREQ(destination, "tunavox");
    // A length of zero must be accepted as a copy of nothing.
    exec::CopyMem(source, destination, 0);
}

// Each kind of allocation counts as one; the armed one fails once and the
// next succeeds again.
TEST_F(Memory, TheNthAllocationFailsWhateverItsKind) {
    // The order matters: the frees at the end of the test pick the matching call by index.
    const std::function<APTR()> allocations[] = {
        [] { return exec::AllocMem(16, MEMF_ANY); },
        [] { return exec::AllocMemAligned(16, MEMF_ANY, 32, 0); },
        [] { return exec::AllocVec(16, MEMF_ANY); },
        [] { return exec::AllocVecTags(16, nullptr); },
        [] { return exec::AllocSysObject(ASOT_NODE, nullptr); },
    };
    for (std::size_t failing = 0; failing < std::size(allocations); ++failing) {
        SCOPED_TRACE(failing);
        // Failures are counted from 1, so index 0 arms the very next allocation and index 4 lets
        // four succeed first.
        exec::faults::FailAllocation(static_cast<unsigned>(failing) + 1);
        EXPECT_TRUE(exec::faults::AllocationFailurePending());
        APTR results[std::size(allocations)];
        for (std::size_t i = 0; i < std::size(allocations); ++i) results[i] = allocations[i]();
        EXPECT_FALSE(exec::faults::AllocationFailurePending());
        // Exactly one result may be null, the armed one; the allocations after it must succeed
        // again.
        for (std::size_t i = 0; i < std::size(allocations); ++i) EXPECT_EQ(results[i] == nullptr, i == failing) << i;
        // One of these pointers is null in each round, so all the free calls used here must accept
        // null.
        exec::FreeMem(results[0], 16);
        exec::FreeMem(results[1], 16);
        exec::FreeVec(results[2]);
        exec::FreeVec(results[3]);
        exec::FreeSysObject(ASOT_NODE, results[4]);
    }
}

TEST_F(Memory, ResetDisarmsAPendingFailure) {
    exec::faults::FailAllocation(1);
    exec::faults::Reset();
    // Had the failure stayed armed, this first allocation would have been the one to fail.
    APTR memory = exec::AllocMem(8, MEMF_ANY);
    EXPECT_NE(memory, nullptr);
    exec::FreeMem(memory, 8);
}

using MemoryDeathTest = Memory;

// Each block runs in a child process that dies, so its allocations do not show in this process and
// the leak check still holds. The text must match part of the message the child prints.
TEST_F(MemoryDeathTest, MisusedFreesAreFatal) {
    EXPECT_DEATH(
        {
            APTR memory = exec::AllocMem(64, MEMF_ANY);
            exec::FreeMem(memory, 32);
        },
        "64 bytes long");
    // The bookkeeping remembers which call made a block, so even a free that needs no size is
    // caught when it is of the wrong kind.
    EXPECT_DEATH(
        {
            APTR memory = exec::AllocMem(64, MEMF_ANY);
            exec::FreeVec(memory);
        },
        "came from AllocMem");
    EXPECT_DEATH(
        {
            APTR memory = exec::AllocVec(64, MEMF_ANY);
            exec::FreeVec(memory);
            exec::FreeVec(memory);
        },
        "freed already");
}

}  // namespace
