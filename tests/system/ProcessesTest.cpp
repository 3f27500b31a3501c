// dos processes: start-up, the process's own port, and the death message
// that comes only after the process's thread has finished.
#include "PortPointer.h"
#include "TaskThread.h"

#include "system/dos/Dos.h"
#include "system/exec/FaultInjection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

using tunavox::test::AwaitRunState;
using tunavox::test::EventLog;
using tunavox::test::PortPointer;

namespace {

// The start-up message: the process fills in what it saw and replies.
struct StartupMessage {
    Message header{};
    Task* self = nullptr;
    char name[64] = {};
    BYTE priority = 0;
    Task* byName = nullptr;
};

Process* Self() { return reinterpret_cast<Process*>(exec::FindTask(nullptr)); }

LONG ReportAndReturnSeven(STRPTR, LONG, ExecBase*) {
    Process* self = Self();
    exec::WaitPort(&self->pr_MsgPort);
    auto* startup = reinterpret_cast<StartupMessage*>(exec::GetMsg(&self->pr_MsgPort));
    startup->self = exec::FindTask(nullptr);
    std::strncpy(startup->name, self->pr_Task.tc_Node.ln_Name, sizeof startup->name - 1);
    startup->priority = self->pr_Task.tc_Node.ln_Pri;
    startup->byName = exec::FindTask(startup->name);
    exec::ReplyMsg(&startup->header);
    return 7;
}

class Processes : public ::testing::Test {
protected:
    void TearDown() override {
        dos::WaitForAllProcesses();
        exec::faults::Reset();
    }

    PortPointer replyPort_{exec::CreateMsgPort()};
};

TEST_F(Processes, EntryRunsAsTheProcessAndItsPortWorksAtOnce) {
    char name[] = "test process";
    DeathMessage death{};
    death.dm_Msg.mn_ReplyPort = replyPort_.get();
    const TagItem tags[] = {
        {NP_Priority, static_cast<std::uintptr_t>(-3)},
        {NP_Name, reinterpret_cast<std::uintptr_t>(name)},
        {NP_Entry, reinterpret_cast<std::uintptr_t>(&ReportAndReturnSeven)},
        {NP_StackSize, 16384},
        {NP_NotifyOnDeathMessage, reinterpret_cast<std::uintptr_t>(&death)},
        {NP_CodeType, CODETYPE_PPC},
        {TAG_USER + 99, 0},  // unknown: ignored
        {TAG_END, 0},
    };
    Process* process = dos::CreateNewProc(tags);
    ASSERT_NE(process, nullptr);
    std::strcpy(name, "changed");  // the process keeps its own copy

    StartupMessage startup;
    startup.header.mn_ReplyPort = replyPort_.get();
    exec::PutMsg(dos::GetProcMsgPort(process), &startup.header);
    EXPECT_EQ(exec::WaitPort(replyPort_.get()), &startup.header);
    exec::GetMsg(replyPort_.get());
    EXPECT_EQ(startup.self, &process->pr_Task);
    EXPECT_STREQ(startup.name, "test process");
    EXPECT_EQ(startup.priority, -3);
    EXPECT_EQ(startup.byName, &process->pr_Task);

    exec::WaitPort(replyPort_.get());
    EXPECT_EQ(exec::GetMsg(replyPort_.get()), &death.dm_Msg);
    EXPECT_EQ(death.dm_Msg.mn_Node.ln_Type, NT_REPLYMSG);
    EXPECT_EQ(death.dm_ReturnCode, 7);
    EXPECT_EQ(exec::FindTask("test process"), nullptr) << "a process that has ended is not found";
}

// Shared between a test and the process it starts.
struct Observation {
    EventLog log;
    Task* creator = nullptr;
    Message* message = nullptr;  // replied by the process under Forbid, or null
};
Observation* observation = nullptr;

// The process's last destructor: runs after the entry has returned, once the
// creator is asleep in WaitPort (or has woken, if the system is wrong).
struct ThreadEnd {
    ~ThreadEnd() {
        AwaitRunState(observation->creator, observation->message ? TS_READY : TS_WAIT,
                      [] { return observation->log.Contains("creator woke"); });
        observation->log.Record("thread end");
    }
};

LONG EndWithThreadStorage(STRPTR, LONG, ExecBase*) {
    thread_local ThreadEnd threadEnd;
    (void)threadEnd;
    if (observation->message != nullptr) {
        exec::Forbid();
        exec::ReplyMsg(observation->message);  // and end without Permit
    }
    return RETURN_OK;
}

TEST_F(Processes, DeathMessageArrivesOnlyAfterTheThreadHasFinished) {
    Observation seen;
    seen.creator = exec::FindTask(nullptr);
    observation = &seen;
    DeathMessage death{};
    death.dm_Msg.mn_ReplyPort = replyPort_.get();
    const TagItem tags[] = {
        {NP_Entry, reinterpret_cast<std::uintptr_t>(&EndWithThreadStorage)},
        {NP_NotifyOnDeathMessage, reinterpret_cast<std::uintptr_t>(&death)},
        {TAG_END, 0},
    };
    ASSERT_NE(dos::CreateNewProc(tags), nullptr);
    exec::WaitPort(replyPort_.get());
    seen.log.Record("creator woke");
    EXPECT_EQ(exec::GetMsg(replyPort_.get()), &death.dm_Msg);
    EXPECT_EQ(seen.log.Events(), (std::vector<std::string>{"thread end", "creator woke"}));
}

TEST_F(Processes, ReplySentInForbidByAnEndingProcessWakesOnlyOnceItIsGone) {
    Observation seen;
    seen.creator = exec::FindTask(nullptr);
    Message lastWord{};
    lastWord.mn_ReplyPort = replyPort_.get();
    seen.message = &lastWord;
    observation = &seen;
    const TagItem tags[] = {
        {NP_Entry, reinterpret_cast<std::uintptr_t>(&EndWithThreadStorage)},
        {TAG_END, 0},
    };
    ASSERT_NE(dos::CreateNewProc(tags), nullptr);
    exec::WaitPort(replyPort_.get());
    seen.log.Record("creator woke");
    EXPECT_EQ(exec::GetMsg(replyPort_.get()), &lastWord);
    EXPECT_EQ(seen.log.Events(), (std::vector<std::string>{"thread end", "creator woke"}));
    exec::Forbid();  // the ended process's Forbid is gone
    exec::Permit();
}

LONG ReturnAtOnce(STRPTR, LONG, ExecBase*) { return RETURN_OK; }

TEST_F(Processes, CreationFailsWithoutAnEntryOrWhenMadeToFail) {
    const TagItem noEntry[] = {{NP_Name, reinterpret_cast<std::uintptr_t>("nameless")}, {TAG_END, 0}};
    EXPECT_EQ(dos::CreateNewProc(noEntry), nullptr);

    const TagItem tags[] = {{NP_Entry, reinterpret_cast<std::uintptr_t>(&ReturnAtOnce)}, {TAG_END, 0}};
    exec::faults::FailProcessCreation(true);
    EXPECT_EQ(dos::CreateNewProc(tags), nullptr);
    exec::faults::FailProcessCreation(false);
    EXPECT_NE(dos::CreateNewProc(tags), nullptr);
}

std::atomic<int> finishedEntries{0};

LONG CountAndReturn(STRPTR, LONG, ExecBase*) {
    finishedEntries.fetch_add(1);
    return RETURN_OK;
}

// The threads of this program, as the kernel counts them.
std::ptrdiff_t ThreadCount() { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); }
// Whether that count follows the program's joins: not under qemu-user (whose
// runs here name their CPU in QEMU_CPU), where a guest thread's host thread
// ends only after a join of it has returned.
bool ThreadsCountedExactly() { return std::getenv("QEMU_CPU") == nullptr; }

TEST_F(Processes, WaitForAllProcessesReturnsWhenEveryProcessHasFinished) {
    constexpr int kProcesses = 4;
    finishedEntries = 0;
    const std::ptrdiff_t threadsBefore = ThreadCount();
    const TagItem more[] = {{NP_Entry, reinterpret_cast<std::uintptr_t>(&CountAndReturn)}, {TAG_END, 0}};
    const TagItem tags[] = {{TAG_IGNORE, 0}, {TAG_MORE, reinterpret_cast<std::uintptr_t>(more)}};
    for (int i = 0; i < kProcesses; ++i) {
        ASSERT_NE(dos::CreateNewProc(tags), nullptr);
    }
    dos::WaitForAllProcesses();
    EXPECT_EQ(finishedEntries.load(), kProcesses);
    if (ThreadsCountedExactly()) {
        EXPECT_EQ(ThreadCount(), threadsBefore) << "a process left a thread behind";
    }
}

// After a death message, waiting for the ended processes leaves no thread of
// that process, and does not wait for one still running.
TEST_F(Processes, WaitForEndedProcessesLeavesOnlyTheRunningOnes) {
    const std::ptrdiff_t threadsBefore = ThreadCount();
    const TagItem waiting[] = {{NP_Entry, reinterpret_cast<std::uintptr_t>(&ReportAndReturnSeven)}, {TAG_END, 0}};
    Process* running = dos::CreateNewProc(waiting);
    ASSERT_NE(running, nullptr);

    DeathMessage death{};
    death.dm_Msg.mn_ReplyPort = replyPort_.get();
    const TagItem ending[] = {{NP_Entry, reinterpret_cast<std::uintptr_t>(&CountAndReturn)},
                              {NP_NotifyOnDeathMessage, reinterpret_cast<std::uintptr_t>(&death)},
                              {TAG_END, 0}};
    ASSERT_NE(dos::CreateNewProc(ending), nullptr);
    EXPECT_EQ(exec::WaitPort(replyPort_.get()), &death.dm_Msg);
    exec::GetMsg(replyPort_.get());
    dos::WaitForEndedProcesses();
    if (ThreadsCountedExactly()) {
        EXPECT_EQ(ThreadCount(), threadsBefore + 2) << "the running process and its watcher, nothing more";
    }

    StartupMessage startup;
    startup.header.mn_ReplyPort = replyPort_.get();
    exec::PutMsg(dos::GetProcMsgPort(running), &startup.header);
    EXPECT_EQ(exec::WaitPort(replyPort_.get()), &startup.header);
    exec::GetMsg(replyPort_.get());
}

}  // namespace
