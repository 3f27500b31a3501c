// Forbid: a task woken while another holds Forbid comes out of its wait only
// after the holder's Permit or end, and so does a task that finds at once
// what it asks for. Each test records the order of events in a log; the
// waits on run states only make sure the held task had its chance to run
// early before the holder lets go.
#include "TaskThread.h"

#include "system/dos/Dos.h"
#include "system/exec/Io.h"
#include "system/exec/Memory.h"
#include "system/exec/Ports.h"
#include "system/exec/Semaphores.h"

#include <gtest/gtest.h>

#include <future>

using tunavox::test::AwaitRunState;
using tunavox::test::EventLog;
using tunavox::test::TaskThread;

namespace {

using Events = std::vector<std::string>;

// A receiver that waits for SIGF_SINGLE and records "received".
class Receiver {
public:
    explicit Receiver(EventLog& log)
        : thread_([&log] {
              exec::Wait(SIGF_SINGLE);
              log.Record("received");
          }) {}
    Task* task() const { return thread_.task(); }
    void Join() { thread_.Join(); }

private:
    TaskThread thread_;
};

TEST(Forbid, TaskWokenInsideForbidRunsOnlyAfterPermit) {
    EventLog log;
    Receiver receiver(log);
    AwaitRunState(receiver.task(), TS_WAIT);

    exec::Forbid();
    exec::Signal(receiver.task(), SIGF_SINGLE);
    AwaitRunState(receiver.task(), TS_READY, [&] { return log.Contains("received"); });
    log.Record("permit");
    exec::Permit();

    receiver.Join();
    EXPECT_EQ(log.Events(), (Events{"permit", "received"}));
}

TEST(Forbid, NestedForbidHoldsUntilTheOuterPermit) {
    EventLog log;
    Receiver receiver(log);
    AwaitRunState(receiver.task(), TS_WAIT);

    exec::Forbid();
    exec::Forbid();
    exec::Signal(receiver.task(), SIGF_SINGLE);
    exec::Permit();
    AwaitRunState(receiver.task(), TS_READY, [&] { return log.Contains("received"); });
    log.Record("outer permit");
    exec::Permit();

    receiver.Join();
    EXPECT_EQ(log.Events(), (Events{"outer permit", "received"}));
}

// Records "sender gone" from the sending thread's last destructor that runs
// before the system forgets the thread, once the receiver has been woken.
struct LastWordsOfSender {
    EventLog* log = nullptr;
    Task* receiver = nullptr;
    ~LastWordsOfSender() {
        if (log != nullptr) {
            AwaitRunState(receiver, TS_READY, [this] { return log->Contains("received"); });
            log->Record("sender gone");
        }
    }
};

TEST(Forbid, SenderThatEndsInForbidReleasesItAsItEnds) {
    EventLog log;
    Receiver receiver(log);
    AwaitRunState(receiver.task(), TS_WAIT);

    TaskThread sender([&] {
        exec::Forbid();
        // Constructed after the thread became a task, so destroyed before.
        thread_local LastWordsOfSender lastWords;
        lastWords.log = &log;
        lastWords.receiver = receiver.task();
        exec::Signal(receiver.task(), SIGF_SINGLE);
    });
    sender.Join();
    receiver.Join();
    EXPECT_EQ(log.Events(), (Events{"sender gone", "received"}));

    // Nobody holds Forbid any more.
    exec::Forbid();
    exec::Permit();
}

TEST(Forbid, SecondTaskForbidWaitsForTheFirstPermit) {
    EventLog log;
    exec::Forbid();
    TaskThread second([&log] {
        exec::Forbid();
        log.Record("second forbid");
        exec::Permit();
    });
    AwaitRunState(second.task(), TS_READY, [&] { return log.Contains("second forbid"); });
    log.Record("first permit");
    exec::Permit();
    second.Join();
    EXPECT_EQ(log.Events(), (Events{"first permit", "second forbid"}));
}

TEST(Forbid, WaitInsideForbidGivesItUpWhileAsleepAndTakesItBack) {
    EventLog log;
    Task* main = exec::FindTask(nullptr);
    exec::SetSignal(0, SIGF_SINGLE);
    exec::Forbid();
    // The helper can only take Forbid while the main task sleeps in Wait.
    TaskThread helper([&] {
        exec::Forbid();
        log.Record("helper forbid");
        exec::Signal(main, SIGF_SINGLE);
        exec::Permit();
    });
    EXPECT_EQ(exec::Wait(SIGF_SINGLE), SIGF_SINGLE);
    helper.Join();

    // Back from Wait the main task holds Forbid again.
    TaskThread latecomer([&log] {
        exec::Forbid();
        log.Record("latecomer forbid");
        exec::Permit();
    });
    AwaitRunState(latecomer.task(), TS_READY, [&] { return log.Contains("latecomer forbid"); });
    log.Record("main permit");
    exec::Permit();
    latecomer.Join();
    EXPECT_EQ(log.Events(), (Events{"helper forbid", "main permit", "latecomer forbid"}));
}

// Exec calls that find what they ask for at once, each set up before the
// main task takes Forbid.
struct ReadyCall {
    const char* name;
    std::function<void()> call;
};

TEST(Forbid, TaskThatFindsWhatItAsksForAtOnceGoesOnOnlyAfterPermit) {
    MsgPort* port = exec::CreateMsgPort();
    ASSERT_NE(port, nullptr);
    Message waiting{};
    IOStdReq done{};
    done.io_Message.mn_Node.ln_Type = NT_REPLYMSG;  // replied, on no port
    SignalSemaphore semaphore{};
    exec::InitSemaphore(&semaphore);
    const std::vector<ReadyCall> calls = {
        {"GetMsg", [&] { EXPECT_EQ(exec::GetMsg(port), &waiting); }},
        {"WaitPort",
         [&] {
             EXPECT_EQ(exec::WaitPort(port), &waiting);
             exec::GetMsg(port);
         }},
        {"CheckIO", [&] { EXPECT_NE(exec::CheckIO(reinterpret_cast<IORequest*>(&done)), nullptr); }},
        {"WaitIO", [&] { exec::WaitIO(reinterpret_cast<IORequest*>(&done)); }},
        {"ObtainSemaphore",
         [&] {
             exec::ObtainSemaphore(&semaphore);
             exec::ReleaseSemaphore(&semaphore);
         }},
        {"AttemptSemaphoreShared",
         [&] {
             EXPECT_TRUE(exec::AttemptSemaphoreShared(&semaphore));
             exec::ReleaseSemaphore(&semaphore);
         }},
        {"SetSignal", [] { exec::SetSignal(SIGF_SINGLE, SIGF_SINGLE); }},
        {"Signal", [] { exec::Signal(exec::FindTask(nullptr), SIGF_SINGLE); }},
        {"AllocVec", [] { exec::FreeVec(exec::AllocVec(16, MEMF_ANY)); }},
    };
    for (const ReadyCall& ready : calls) {
        SCOPED_TRACE(ready.name);
        exec::PutMsg(port, &waiting);
        EventLog log;
        exec::Forbid();
        TaskThread task([&] {
            ready.call();
            log.Record("returned");
        });
        AwaitRunState(task.task(), TS_READY, [&] { return log.Contains("returned"); });
        log.Record("permit");
        exec::Permit();
        task.Join();
        EXPECT_EQ(log.Events(), (Events{"permit", "returned"}));
        exec::GetMsg(port);  // whatever the call left there
    }
    exec::DeleteMsgPort(port);
}

// The player's way to end: reply the last message inside Forbid and return.
// The receiver, which asks for the reply only once it is there, gets it
// only once the process has ended.
struct LastReply {
    Message message{};
    Task* receiver = nullptr;
    EventLog* log = nullptr;
    std::promise<void> replied;
};
LastReply* lastReply = nullptr;
constexpr CONST_STRPTR kReplierName = "replier in Forbid";

LONG ReplyInForbidAndEnd(STRPTR, LONG, ExecBase*) {
    LastReply& reply = *lastReply;
    exec::Forbid();
    exec::ReplyMsg(&reply.message);
    reply.replied.set_value();
    AwaitRunState(reply.receiver, TS_READY, [&reply] { return reply.log->Contains("received"); });
    reply.log->Record("process returns");
    return 0;
}

TEST(Forbid, ReplyFoundWaitingIsTakenOnlyOnceTheProcessThatSentItInForbidHasEnded) {
    EventLog log;
    MsgPort* port = exec::CreateMsgPort();
    ASSERT_NE(port, nullptr);
    LastReply reply;
    reply.message.mn_ReplyPort = port;
    reply.receiver = exec::FindTask(nullptr);
    reply.log = &log;
    lastReply = &reply;
    const TagItem tags[] = {
        {NP_Name, reinterpret_cast<std::uintptr_t>(kReplierName)},
        {NP_Entry, reinterpret_cast<std::uintptr_t>(&ReplyInForbidAndEnd)},
        {TAG_END, 0},
    };
    ASSERT_NE(dos::CreateNewProc(tags), nullptr);
    reply.replied.get_future().wait();

    EXPECT_EQ(exec::GetMsg(port), &reply.message);
    log.Record("received");
    EXPECT_EQ(exec::FindTask(kReplierName), nullptr) << "the process has ended";
    EXPECT_EQ(log.Events(), (Events{"process returns", "received"}));
    dos::WaitForAllProcesses();
    exec::DeleteMsgPort(port);
}

}  // namespace
