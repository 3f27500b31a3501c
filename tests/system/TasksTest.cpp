// Tasks and signals across threads.
#include "TaskThread.h"

#include "system/exec/ExecInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

using tunavox::test::AwaitRunState;
using tunavox::test::TaskThread;

namespace {

// Checks that each thread gets a task of its own and that signals between tasks are allocated,
// sent, waited for and cleared as exec does it. Pending bits are read through SetSignal with an
// empty mask, which changes nothing. Tests that need a clean set of signals run their body on a
// fresh thread, whose task goes away with it; those on the main thread must clear up after
// themselves. Promises, run states and joins fix the order between threads.
ULONG PendingSignals() { return exec::SetSignal(0, 0); }

TEST(Tasks, EveryThreadIsAdoptedAsItsOwnTask) {
    Task* mine = exec::FindTask(nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(exec::FindTask(nullptr), mine);
    EXPECT_EQ(mine->tc_Node.ln_Type, NT_TASK);
    EXPECT_EQ(mine->tc_SigAlloc & SYSTEM_SIGNALS, SYSTEM_SIGNALS);

    Task* other = nullptr;
    TaskThread thread([&other] { other = exec::FindTask(nullptr); });
    thread.Join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

// Programs that read exec's ThisTask from the base (the MorphOS way) get
// the calling task on every thread, while the others run at the same time.
TEST(Tasks, ThisTaskOfTheExecBaseIsTheCallingTaskOnEveryThread) {
    constexpr int kTasks = 4;
    constexpr int kLooks = 200;
    exec::SystemExecBase* base = exec::SysBase();
    std::atomic<int> wrong{0};
    std::vector<Task*> seen(kTasks, nullptr);
    std::vector<std::unique_ptr<TaskThread>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        tasks.push_back(std::make_unique<TaskThread>([&, i] {
            Task* self = exec::FindTask(nullptr);
            // Each task writes only its own slot of a vector that is already full size, so the
            // writes need no lock.
            seen[std::size_t(i)] = base->ThisTask;
            for (int look = 0; look < kLooks; ++look) {
                // The base is read again on every look, so another task's value showing through at
                // any moment is counted.
                if (base->ThisTask != self || base->ThisTask->tc_SigAlloc != self->tc_SigAlloc) ++wrong;
            }
        }));
    }
    for (auto& task : tasks) task->Join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(seen[std::size_t(i)], tasks[std::size_t(i)]->task()) << i;
    EXPECT_EQ(static_cast<Task*>(base->ThisTask), exec::FindTask(nullptr));
}

TEST(Tasks, FindTaskOfAnUnknownNameIsNull) { EXPECT_EQ(exec::FindTask("no task of this name"), nullptr); }

TEST(Signals, AllocSignalHandsOutTheSixteenUserBitsThenFails) {
    // A new task still has all sixteen user bits free, which the count relies on. A failed ASSERT
    // inside the lambda leaves only the lambda, not the test.
    TaskThread thread([] {
        std::set<int> bits;
        for (int i = 0; i < 16; ++i) {
            const BYTE bit = exec::AllocSignal(-1);
            ASSERT_GE(bit, 16);
            ASSERT_LE(bit, 31);
            bits.insert(bit);
        }
        EXPECT_EQ(bits.size(), 16u);
        EXPECT_EQ(exec::AllocSignal(-1), -1);
        EXPECT_EQ(exec::AllocSignal(20), -1) << "a taken bit";
        EXPECT_EQ(exec::AllocSignal(SIGB_SINGLE), -1) << "a system bit";

        // With every other bit taken, 23 is the only one a request for any signal can return.
        exec::FreeSignal(23);
        EXPECT_EQ(exec::AllocSignal(-1), 23);
        exec::FreeSignal(23);
        EXPECT_EQ(exec::AllocSignal(23), 23);
    });
}

TEST(Signals, AllocatedSignalStartsClear) {
    TaskThread thread([] {
        // Makes bit 30 pending before anyone owns it; allocation has to wipe such a leftover, or
        // the new owner's first Wait would return at once.
        exec::SetSignal(1u << 30, 1u << 30);
        ASSERT_EQ(exec::AllocSignal(30), 30);
        EXPECT_EQ(PendingSignals() & (1u << 30), 0u);
        exec::FreeSignal(30);
    });
}

TEST(Signals, SignalSentBeforeWaitIsNotLost) {
    std::promise<BYTE> allocated;
    std::promise<void> signalled;
    TaskThread receiver([&] {
        const BYTE bit = exec::AllocSignal(-1);
        allocated.set_value(bit);
        // Holds the receiver back until the signal has been sent, so Wait must find it already
        // pending instead of being woken by it.
        signalled.get_future().wait();
        EXPECT_EQ(exec::Wait(1u << bit), 1u << bit);
        EXPECT_EQ(PendingSignals() & (1u << bit), 0u) << "Wait takes the bits it returns";
    });
    exec::Signal(receiver.task(), 1u << allocated.get_future().get());
    signalled.set_value();
}

TEST(Signals, SignalWakesASleepingTask) {
    ULONG received = 0;
    TaskThread receiver([&received] { received = exec::Wait(SIGF_SINGLE | SIGF_DOS); });
    // Sending only once the task sleeps makes sure that the wake-up is tested and not a signal
    // that was already there.
    AwaitRunState(receiver.task(), TS_WAIT);
    exec::Signal(receiver.task(), SIGF_DOS);
    receiver.Join();
    EXPECT_EQ(received, SIGF_DOS);
}

TEST(Signals, WaitTakesOnlyTheBitsOfItsMask) {
    TaskThread thread([] {
        // Clears whatever is pending, so the exact comparisons below see only the bits sent here.
        exec::SetSignal(0, ~0u);
        Task* self = exec::FindTask(nullptr);
        exec::Signal(self, (1u << 16) | (1u << 18) | (1u << 20));
        // Bits 16, 18 and 20 are pending and the mask asks for 16, 17 and 18: Wait returns
        // 0x00050000 and leaves bit 20 for later.
        EXPECT_EQ(exec::Wait((1u << 16) | (1u << 17) | (1u << 18)), (1u << 16) | (1u << 18));
        EXPECT_EQ(PendingSignals(), 1u << 20);
        EXPECT_EQ(exec::Wait(0), 0u) << "an empty mask does not sleep";
    });
}

TEST(Signals, SetSignalChangesOnlyTheMaskedBitsAndReturnsTheOldSet) {
    struct Case {
        ULONG before;
        ULONG newSignals;
        ULONG mask;
        ULONG after;
    };
    const Case cases[] = {
        {0x00000000u, 0x00010000u, 0x00010000u, 0x00010000u},  // set one bit
        {0x00030000u, 0x00000000u, 0x00010000u, 0x00020000u},  // clear one bit
        {0x00030000u, 0xFFFFFFFFu, 0x00000000u, 0x00030000u},  // empty mask: a query
        {0x00F00000u, 0x000F0000u, 0x00FF0000u, 0x000F0000u},  // swap a group
    };
    for (const Case& c : cases) {
        exec::SetSignal(c.before, ~0u);
        // The new set is the old one outside the mask and newSignals inside it. In the second case
        // 0x00030000 loses bit 16 and keeps bit 17, giving 0x00020000.
        EXPECT_EQ(exec::SetSignal(c.newSignals, c.mask), c.before);
        EXPECT_EQ(PendingSignals(), c.after);
    }
    // This runs on the test thread's own task, so leftover bits would be seen by later tests.
    exec::SetSignal(0, ~0u);
}

TEST(Signals, ManySignalsFromManyTasksAreAllReceived) {
    constexpr int kSenders = 4;
    constexpr int kRounds = 500;
    std::atomic<int> acknowledged[kSenders] = {};
    TaskThread receiver([&] {
        ULONG mask = 0;
        for (int i = 0; i < kSenders; ++i) {
            mask |= 1u << (16 + i);
        }
        int done = 0;
        while (done < kSenders * kRounds) {
            const ULONG got = exec::Wait(mask);
            // A single Wait can return the bits of several senders, and each counts as one of the
            // 2000 signals expected.
            for (int i = 0; i < kSenders; ++i) {
                if (got & (1u << (16 + i))) {
                    // Lets sender i go on. A signal is a bit and not a counter, so two sent before
                    // the receiver looked would merge into one and the total would never be
                    // reached.
                    acknowledged[i].fetch_add(1);
                    ++done;
                }
            }
        }
    });
    Task* target = receiver.task();
    std::vector<std::unique_ptr<TaskThread>> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(std::make_unique<TaskThread>([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                // One signal in flight per sender: send the next once the
                // receiver has taken the last.
                while (acknowledged[i].load() < round) {
                    std::this_thread::yield();
                }
                exec::Signal(target, 1u << (16 + i));
            }
        }));
    }
    // Joins the senders; the receiver ends by itself once it has counted the last signal.
    senders.clear();
    receiver.Join();
    for (const auto& count : acknowledged) {
        EXPECT_EQ(count.load(), kRounds);
    }
}

}  // namespace
