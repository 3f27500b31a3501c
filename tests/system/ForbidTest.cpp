// Forbid: a task woken while another holds Forbid comes out of its wait only
// after the holder's Permit or end. Each test records the order of events in
// a log; the waits on run states only make sure the woken task had its chance
// to run early before the holder lets go.
#include "TaskThread.h"

#include <gtest/gtest.h>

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

}  // namespace
