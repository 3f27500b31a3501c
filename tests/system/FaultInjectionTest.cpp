// Allocation faults aimed at one family of tasks: the n-th allocation made by
// a task and the processes it starts fails, however much other tasks
// allocate at the same time.
#include "TaskThread.h"

#include "system/dos/Dos.h"
#include "system/exec/FaultInjection.h"
#include "system/exec/Memory.h"
#include "system/exec/SysObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

using tunavox::test::TaskThread;

namespace {

constexpr ULONG kBlock = 32;

// Allocates and frees until told to stop; counts what failed.
class Bystander {
public:
    Bystander()
        : thread_([this] {
              started_.set_value();
              while (!stop_.load()) {
                  APTR memory = exec::AllocVec(kBlock, MEMF_ANY);
                  if (memory == nullptr) ++failures_;
                  exec::FreeVec(memory);
              }
          }) {
        started_.get_future().wait();
    }
    int Stop() {
        stop_ = true;
        thread_.Join();
        return failures_.load();
    }

private:
    std::promise<void> started_;
    std::atomic<bool> stop_{false};
    std::atomic<int> failures_{0};
    TaskThread thread_;
};

class FaultInjection : public ::testing::Test {
protected:
    void TearDown() override {
        dos::WaitForAllProcesses();
        exec::faults::Reset();
    }
};

TEST_F(FaultInjection, CountsOnlyTheAllocationsOfTheChosenTask) {
    Bystander bystander;
    exec::faults::FailAllocation(3, exec::FindTask(nullptr));
    std::vector<APTR> made;
    for (int i = 0; i < 4; ++i) made.push_back(exec::AllocVec(kBlock, MEMF_ANY));
    EXPECT_EQ(bystander.Stop(), 0) << "other tasks allocate beside it unharmed";
    EXPECT_NE(made[0], nullptr);
    EXPECT_NE(made[1], nullptr);
    EXPECT_EQ(made[2], nullptr) << "the third of the chosen task's own";
    EXPECT_NE(made[3], nullptr);
    EXPECT_FALSE(exec::faults::AllocationFailurePending());
    for (APTR memory : made) exec::FreeVec(memory);
}

// A process that makes system objects as a player does at its start, and
// reports which of them it could not have.
struct StartupReport {
    std::promise<std::vector<bool>> made;
};
StartupReport* startupReport = nullptr;

LONG MakeObjectsAndReport(STRPTR, LONG, ExecBase*) {
    std::vector<bool> made;
    std::vector<APTR> ports;
    for (int i = 0; i < 3; ++i) {
        APTR port = exec::AllocSysObject(ASOT_PORT, nullptr);
        made.push_back(port != nullptr);
        ports.push_back(port);
    }
    for (APTR port : ports) exec::FreeSysObject(ASOT_PORT, port);
    startupReport->made.set_value(made);
    return 0;
}

std::vector<bool> RunStartup() {
    StartupReport report;
    startupReport = &report;
    const TagItem tags[] = {{NP_Entry, reinterpret_cast<std::uintptr_t>(&MakeObjectsAndReport)}, {TAG_END, 0}};
    if (dos::CreateNewProc(tags) == nullptr) return {};
    std::vector<bool> made = report.made.get_future().get();
    dos::WaitForAllProcesses();
    return made;
}

// The count goes on from the caller into the process it starts (as from
// NewPlayer into the player's start-up), and a process started by a task
// outside the family does not count at all.
TEST_F(FaultInjection, CountsOnInTheProcessesTheChosenTaskStarts) {
    Bystander bystander;
    exec::faults::FailAllocation(3, exec::FindTask(nullptr));
    APTR mine = exec::AllocVec(kBlock, MEMF_ANY);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(RunStartup(), (std::vector<bool>{true, false, true})) << "allocations 2, 3 and 4 of the family";

    exec::faults::FailAllocation(1, exec::FindTask(nullptr));
    std::vector<bool> outsider;
    TaskThread other([&outsider] { outsider = RunStartup(); });
    other.Join();
    EXPECT_EQ(outsider, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(exec::faults::AllocationFailurePending());

    EXPECT_EQ(bystander.Stop(), 0);
    exec::FreeVec(mine);
}

TEST_F(FaultInjection, WithoutAFamilyEveryTaskCounts) {
    exec::faults::FailAllocation(1);
    std::atomic<bool> failed{false};
    TaskThread other([&failed] { failed = exec::AllocVec(kBlock, MEMF_ANY) == nullptr; });
    other.Join();
    EXPECT_TRUE(failed.load());
    EXPECT_FALSE(exec::faults::AllocationFailurePending());
}

}  // namespace
