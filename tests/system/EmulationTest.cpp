// The emulated register file and the guest address space.
#include "system/exec/Emulation.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Reads every register: D0..D7 and A0..A7 must arrive in their places.
ULONG WeighRegisters() {
    const EmulHandle* file = exec::MyEmulHandle();
    ULONG weighed = 0;
    // Each of the sixteen registers has a weight of its own, 1 to 8 for D0 to D7 and 101 to 108
    // for A0 to A7, so two values that changed places would change the sum.
    for (int i = 0; i < 8; ++i) weighed += file->Dn[i] * (i + 1) + file->An[i] * (i + 101);
    return weighed;
}

ULONG InnerCall() { return exec::MyEmulHandle()->Dn[0] * 2; }

ULONG OuterCall() {
    EmulHandle inner{};
    inner.Dn[0] = 21;
    const ULONG innerResult = exec::CallWithRegisters(InnerCall, inner);
    // InnerCall gives 21 * 2 = 42. Adding the 100 from this call's own D0 makes 142; had the inner
    // file stayed in place, the sum would be 42 + 21 = 63.
    return innerResult + exec::MyEmulHandle()->Dn[0];  // its own D0 again
}

TEST(CallWithRegisters, TheRoutineSeesTheRegistersAndTheCallerGetsItsFileBack) {
    EmulHandle registers{};
    ULONG expected = 0;
    for (int i = 0; i < 8; ++i) {
        registers.Dn[i] = ULONG(i + 1);
        registers.An[i] = ULONG(0x1000 * (i + 1));
        expected += registers.Dn[i] * (i + 1) + registers.An[i] * (i + 101);
    }
    // A mark in the caller's own file, which the call must leave as it was although it passes 4 in
    // D3.
    exec::MyEmulHandle()->Dn[3] = 77;
    EXPECT_EQ(exec::CallWithRegisters(WeighRegisters, registers), expected);
    EXPECT_EQ(exec::MyEmulHandle()->Dn[3], 77u);
}

TEST(CallWithRegisters, CallsNest) {
    EmulHandle outer{};
    outer.Dn[0] = 100;
    EXPECT_EQ(exec::CallWithRegisters(OuterCall, outer), 142u);
}

TEST(CallWithRegisters, EachTaskHasItsOwnRegisterFile) {
    constexpr int kTasks = 4;
    std::vector<ULONG> results(kTasks);
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([t, &results] {
            EmulHandle registers{};
            ULONG sum = 0;
            for (int round = 0; round < 1000; ++round) {
                registers.Dn[0] = ULONG(t * 1000 + round);
                // InnerCall doubles D0, so halving the result and taking off t * 1000 leaves just
                // the round. A value from another task's file would spoil the sum.
                sum += exec::CallWithRegisters(InnerCall, registers) / 2 - ULONG(t * 1000);
            }
            results[t] = sum;
        });
    }
    for (std::thread& task : tasks) task.join();
    // The rounds 0 to 999 add up to 499500 for each task.
    for (ULONG result : results) EXPECT_EQ(result, 999u * 1000 / 2);
}

TEST(GuestAddresses, NullIsZeroAndPointersComeBack) {
    EXPECT_EQ(exec::GuestAddress(nullptr), 0u);
    EXPECT_EQ(exec::HostAddress(0), nullptr);
    // The pointers below cover stack, heap, static data and code, which lie in different parts of
    // the host's address space.
    int onStack = 0;
    auto onHeap = std::make_unique<double>(1.5);
    static char inData[16];
    for (const void* pointer : {static_cast<const void*>(&onStack), static_cast<const void*>(onHeap.get()),
                                static_cast<const void*>(inData + 5), reinterpret_cast<const void*>(&InnerCall)}) {
        const ULONG guest = exec::GuestAddress(pointer);
        EXPECT_NE(guest, 0u);
        EXPECT_EQ(exec::HostAddress(guest), pointer);
        EXPECT_EQ(exec::GuestAddress(pointer), guest) << "stable";
    }
    EXPECT_EQ(exec::HostPointer<double>(exec::GuestAddress(onHeap.get())), onHeap.get());
}

TEST(GuestAddresses, OffsetsWithinAnObjectCarryOver) {
    alignas(64) static UBYTE record[64];
    const ULONG start = exec::GuestAddress(record);
    EXPECT_EQ(exec::GuestAddress(record + 40), start + 40);
    EXPECT_EQ(exec::HostAddress(start + 63), record + 63);
}

TEST(GuestAddresses, ManyTasksMapAtOnceAndAgree) {
    constexpr int kTasks = 4;
    constexpr int kBlocks = 200;
    std::vector<std::vector<std::unique_ptr<char[]>>> blocks(kTasks);
    for (auto& perTask : blocks) {
        // The blocks are all made before the first thread starts; from then on the vectors are
        // only read and need no lock.
        for (int i = 0; i < kBlocks; ++i) perTask.push_back(std::make_unique<char[]>(100000));
    }
    std::vector<std::thread> tasks;
    std::vector<int> mismatches(kTasks, 0);
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([t, &blocks, &mismatches] {
            // Every task maps its own blocks and those of the next task.
            for (int i = 0; i < kBlocks; ++i) {
                // The modulo closes the ring: task 3 also takes the blocks of task 0, so each
                // block is mapped by two tasks. Each task counts in its own element of mismatches.
                for (const auto& block : {blocks[t][i].get(), blocks[(t + 1) % kTasks][i].get()}) {
                    if (exec::HostAddress(exec::GuestAddress(block)) != block) ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& task : tasks) task.join();
    for (int t = 0; t < kTasks; ++t) EXPECT_EQ(mismatches[t], 0);
}

TEST(GuestAddressesDeathTest, AnAddressNeverHandedOutIsFatal) {
    if (kThirtyTwoBitHost) GTEST_SKIP() << "guest addresses are host addresses on a 32-bit host";
    EXPECT_DEATH(exec::HostAddress(0xFFF00010u), "not a guest address");
}

}  // namespace
