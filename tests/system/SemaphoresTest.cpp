// Signal semaphores and mutexes: exclusion, nesting, and first-come-first-
// served grants.
#include "TaskThread.h"

#include "system/exec/Semaphores.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>

using tunavox::test::AwaitRunState;
using tunavox::test::EventLog;
using tunavox::test::TaskThread;

namespace {

using Events = std::vector<std::string>;

// Contends for one semaphore, and later for mutexes, from real threads that run as tasks, and
// checks who gets in and in what order. The test body is usually the holder, while the fixture's
// helpers either probe the semaphore from a second task or park a task in its queue. The tasks
// take the fixture and the test's locals by reference, so each is joined before a result is read
// and before those locals go. Order is proved by an event log and by waiting until a task really
// sleeps, not by delays.
class Semaphores : public ::testing::Test {
protected:
    void SetUp() override { exec::InitSemaphore(&semaphore_); }

    // What another task gets from the two attempts right now.
    std::pair<bool, bool> AttemptsFromAnotherTask() {
        // The probe has to run on a second task, because a holder's own attempts nest and would
        // succeed. Only that task writes the pair, and it is read after the join, so it needs no
        // lock.
        std::pair<bool, bool> result;
        TaskThread other([&] {
            result.first = exec::AttemptSemaphore(&semaphore_);
            if (result.first) {
                exec::ReleaseSemaphore(&semaphore_);
            }
            // The first attempt has been released by now. Were it still held, this one would
            // succeed by nesting and say nothing about the semaphore's state.
            result.second = exec::AttemptSemaphoreShared(&semaphore_);
            if (result.second) {
                exec::ReleaseSemaphore(&semaphore_);
            }
        });
        other.Join();
        return result;
    }

    // Starts a task that obtains the semaphore, records "<name> in", and
    // releases it; returns once the task waits in the queue.
    std::unique_ptr<TaskThread> QueueWaiter(EventLog& log, const std::string& name, void (*obtain)(SignalSemaphore*)) {
        auto waiter = std::make_unique<TaskThread>([this, &log, name, obtain] {
            obtain(&semaphore_);
            log.Record(name + " in");
            exec::ReleaseSemaphore(&semaphore_);
        });
        // The second condition ends the wait if the task got in without ever sleeping, so the
        // caller's checks on the log fail instead of the test hanging. Returning only after the
        // task waits also fixes its place in the queue ahead of whatever the caller starts next.
        AwaitRunState(waiter->task(), TS_WAIT, [&] { return log.Contains(name + " in"); });
        return waiter;
    }

    SignalSemaphore semaphore_;
};

TEST_F(Semaphores, HoldsExcludeEachOtherAsTheirKindsSay) {
    EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(true, true)) << "free";

    exec::ObtainSemaphore(&semaphore_);
    EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(false, false)) << "held exclusively";
    exec::ReleaseSemaphore(&semaphore_);

    exec::ObtainSemaphoreShared(&semaphore_);
    EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(false, true)) << "held shared";
    exec::ReleaseSemaphore(&semaphore_);

    EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(true, true)) << "free again";
}

TEST_F(Semaphores, OwnerNestsExclusiveAndSharedRequests) {
    exec::ObtainSemaphore(&semaphore_);
    exec::ObtainSemaphore(&semaphore_);
    exec::ObtainSemaphoreShared(&semaphore_);
    EXPECT_TRUE(exec::AttemptSemaphore(&semaphore_));
    EXPECT_TRUE(exec::AttemptSemaphoreShared(&semaphore_));
    Task* owner = semaphore_.ss_Owner;  // copied out of the packed record
    EXPECT_EQ(owner, exec::FindTask(nullptr));
    // Five holds are open here: two obtains, a shared obtain and two attempts. Four releases leave
    // one, and even a shared attempt by another task is refused until the fifth, since shared
    // requests of the exclusive owner only deepen its hold.
    for (int i = 0; i < 4; ++i) {
        exec::ReleaseSemaphore(&semaphore_);
        EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(false, false)) << "after release " << i + 1;
    }
    exec::ReleaseSemaphore(&semaphore_);
    EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(true, true));
    owner = semaphore_.ss_Owner;
    EXPECT_EQ(owner, nullptr);
}

TEST_F(Semaphores, ManyTasksHoldItSharedAtOnce) {
    constexpr int kHolders = 4;
    std::latch allHolding(kHolders);
    std::vector<std::unique_ptr<TaskThread>> holders;
    // Each task keeps its hold until all four have arrived at the latch. If shared holds shut each
    // other out, the first would wait there for good.
    for (int i = 0; i < kHolders; ++i) {
        holders.push_back(std::make_unique<TaskThread>([&] {
            exec::ObtainSemaphoreShared(&semaphore_);
            allHolding.arrive_and_wait();  // returns only while all hold it
            exec::ReleaseSemaphore(&semaphore_);
        }));
    }
    // Destroying the tasks joins them, so every hold is released before the probe.
    holders.clear();
    EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(true, true));
}

TEST_F(Semaphores, WaitingExclusiveRequestIsServedBeforeLaterSharedOnes) {
    EventLog log;
    exec::ObtainSemaphoreShared(&semaphore_);
    auto writer = QueueWaiter(log, "writer", exec::ObtainSemaphore);
    // Held only shared, yet a later shared request queues behind the writer.
    auto reader = QueueWaiter(log, "reader", exec::ObtainSemaphoreShared);
    // With a shared hold and an empty queue the shared attempt would succeed; here it fails too,
    // because requests are already waiting.
    EXPECT_EQ(AttemptsFromAnotherTask(), std::make_pair(false, false));
    // Recorded before the real release, so a waiter let in too early would show up ahead of it in
    // the log.
    log.Record("release");
    exec::ReleaseSemaphore(&semaphore_);
    writer->Join();
    reader->Join();
    EXPECT_EQ(log.Events(), (Events{"release", "writer in", "reader in"}));
}

TEST_F(Semaphores, ReleaseGrantsTheRunOfSharedRequestsAtTheHeadOfTheQueue) {
    EventLog log;
    std::latch bothReaders(2);
    auto reader = [&](const std::string& name) {
        // The name is copied because the caller's temporary string is gone by the time the thread
        // uses it.
        return std::make_unique<TaskThread>([&, name] {
            exec::ObtainSemaphoreShared(&semaphore_);
            bothReaders.arrive_and_wait();  // the two hold it together
            log.Record(name + " in");
            exec::ReleaseSemaphore(&semaphore_);
        });
    };
    // The exclusive hold lets the queue build up in a known order: two readers, the writer, then
    // the late reader. Each is seen waiting before the next one starts.
    exec::ObtainSemaphore(&semaphore_);
    auto first = reader("first reader");
    AwaitRunState(first->task(), TS_WAIT);
    auto second = reader("second reader");
    AwaitRunState(second->task(), TS_WAIT);
    auto writer = QueueWaiter(log, "writer", exec::ObtainSemaphore);
    auto lateReader = QueueWaiter(log, "late reader", exec::ObtainSemaphoreShared);

    exec::ReleaseSemaphore(&semaphore_);
    first->Join();
    second->Join();
    writer->Join();
    lateReader->Join();
    const Events events = log.Events();
    // The two readers may log in either order, so only places 2 and 3 are checked by name. Both
    // must have released before the writer can enter, which puts their entries in places 0 and 1.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], "writer in");
    EXPECT_EQ(events[3], "late reader in");
}

TEST_F(Semaphores, ExclusiveHoldsSerialiseWritersAndReaders) {
    constexpr int kWriters = 3;
    constexpr int kIncrements = 2000;
    long counter = 0;  // plain on purpose: the semaphore alone guards it
    // Used by the single reader task only, so it needs no protection of its own.
    long lastSeen = 0;
    std::vector<std::unique_ptr<TaskThread>> tasks;
    for (int i = 0; i < kWriters; ++i) {
        tasks.push_back(std::make_unique<TaskThread>([&] {
            for (int n = 0; n < kIncrements; ++n) {
                exec::ObtainSemaphore(&semaphore_);
                ++counter;
                exec::ReleaseSemaphore(&semaphore_);
            }
        }));
    }
    tasks.push_back(std::make_unique<TaskThread>([&] {
        for (int n = 0; n < kIncrements; ++n) {
            exec::ObtainSemaphoreShared(&semaphore_);
            EXPECT_GE(counter, lastSeen);
            lastSeen = counter;
            exec::ReleaseSemaphore(&semaphore_);
        }
    }));
    tasks.clear();
    // Three writers adding 2000 each give 6000; two increments that overlapped could lose an
    // update and leave less.
    EXPECT_EQ(counter, kWriters * kIncrements);
}

// Lets a unique_ptr hand the mutex back through exec, also when an assertion leaves the test
// early.
struct MutexDeleter {
    void operator()(Mutex* mutex) const { exec::DeleteMutex(mutex); }
};
using MutexPointer = std::unique_ptr<Mutex, MutexDeleter>;

TEST(Mutexes, AreRecursiveForTheOwnerAndExcludeOthers) {
    MutexPointer mutex(exec::CreateMutex());
    ASSERT_NE(mutex, nullptr);
    // Asks from another task and gives back what it got, so the probe leaves the mutex as it was.
    auto othersAttempt = [&] {
        bool got = false;
        TaskThread other([&] {
            got = exec::MutexAttempt(mutex.get());
            if (got) {
                exec::MutexRelease(mutex.get());
            }
        });
        other.Join();
        return got;
    };
    exec::MutexObtain(mutex.get());
    EXPECT_TRUE(exec::MutexAttempt(mutex.get()));
    EXPECT_FALSE(othersAttempt());
    exec::MutexRelease(mutex.get());
    EXPECT_FALSE(othersAttempt()) << "one hold is left";
    exec::MutexRelease(mutex.get());
    EXPECT_TRUE(othersAttempt());
    exec::DeleteMutex(nullptr);
}

TEST(Mutexes, WaitersAreServedInArrivalOrder) {
    MutexPointer mutex(exec::CreateMutex());
    EventLog log;
    auto waiter = [&](const std::string& name) {
        auto task = std::make_unique<TaskThread>([&, name] {
            exec::MutexObtain(mutex.get());
            log.Record(name);
            exec::MutexRelease(mutex.get());
        });
        // As with the semaphore queue, a task that got in at once ends the wait through its log
        // entry, and the order check then fails.
        AwaitRunState(task->task(), TS_WAIT, [&] { return log.Contains(name); });
        return task;
    };
    exec::MutexObtain(mutex.get());
    auto first = waiter("first");
    auto second = waiter("second");
    auto third = waiter("third");
    exec::MutexRelease(mutex.get());
    first->Join();
    second->Join();
    third->Join();
    EXPECT_EQ(log.Events(), (Events{"first", "second", "third"}));
}

}  // namespace
