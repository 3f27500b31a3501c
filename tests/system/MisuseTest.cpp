// Misuse that a real exec answers with corrupted memory ends the program here
// with a report that names it: a signal or message for a task that has
// ended, a semaphore given back by a task that does not hold it, a port
// freed by a task that does not own its signal. Each case runs whole in the
// child of its death test.
#include "TaskThread.h"

#include "system/exec/Ports.h"
#include "system/exec/Semaphores.h"
#include "system/exec/SysObjects.h"

#include <gtest/gtest.h>

using tunavox::test::TaskThread;

namespace {

// Death tests fork (re-running the binary is not possible under qemu-user).
// This suite has a binary of its own and every test joins its threads, so
// the child starts with no other thread.
class Misuse : public ::testing::Test {};

Task* EndedTask() {
    TaskThread ended([] {});
    ended.Join();
    return ended.task();
}

void SignalEndedTask() { exec::Signal(EndedTask(), SIGF_SINGLE); }

// A port left behind by a task that ended: a message to it would signal
// that task.
void PutMsgToPortOfEndedTask() {
    MsgPort* orphan = nullptr;
    TaskThread owner([&orphan] { orphan = exec::CreateMsgPort(); });
    owner.Join();
    static Message message{};
    exec::PutMsg(orphan, &message);
}

void ReplyMsgToPortOfEndedTask() {
    MsgPort* orphan = nullptr;
    TaskThread owner([&orphan] { orphan = exec::CreateMsgPort(); });
    owner.Join();
    static Message message{};
    message.mn_ReplyPort = orphan;
    exec::ReplyMsg(&message);
}

TEST_F(Misuse, SignalOrMessageToATaskThatHasEnded) {
    EXPECT_DEATH(SignalEndedTask(), "Signal: task 0x[0-9a-f]+ has ended");
    EXPECT_DEATH(PutMsgToPortOfEndedTask(), "PutMsg: task 0x[0-9a-f]+ has ended");
    EXPECT_DEATH(ReplyMsgToPortOfEndedTask(), "ReplyMsg: task 0x[0-9a-f]+ has ended");
}

enum class Held { Not, Exclusive, Shared };

// Another task releases a semaphore that the calling task holds as asked.
void ReleaseByAnotherTask(Held held) {
    static SignalSemaphore semaphore{};
    exec::InitSemaphore(&semaphore);
    if (held == Held::Exclusive) exec::ObtainSemaphore(&semaphore);
    if (held == Held::Shared) exec::ObtainSemaphoreShared(&semaphore);
    TaskThread other([] { exec::ReleaseSemaphore(&semaphore); });
}

TEST_F(Misuse, SemaphoreReleasedByATaskThatDoesNotHoldIt) {
    EXPECT_DEATH(ReleaseByAnotherTask(Held::Not),
                 "ReleaseSemaphore\\(0x[0-9a-f]+\\) by task 0x[0-9a-f]+, which does not hold it");
    EXPECT_DEATH(ReleaseByAnotherTask(Held::Exclusive), "by task 0x[0-9a-f]+: task 0x[0-9a-f]+ holds it");
    EXPECT_DEATH(ReleaseByAnotherTask(Held::Shared), "which does not hold it");
    EXPECT_DEATH(
        {
            Mutex* mutex = exec::CreateMutex();
            exec::MutexObtain(mutex);
            TaskThread other([mutex] { exec::MutexRelease(mutex); });
        },
        "holds it");
}

TEST_F(Misuse, SemaphoreHeldSharedByManyIsReleasedByEachOfThemAlone) {
    SignalSemaphore semaphore{};
    exec::InitSemaphore(&semaphore);
    exec::ObtainSemaphoreShared(&semaphore);
    TaskThread other([&semaphore] {
        exec::ObtainSemaphoreShared(&semaphore);
        exec::ReleaseSemaphore(&semaphore);
    });
    other.Join();
    exec::ReleaseSemaphore(&semaphore);
    EXPECT_TRUE(exec::AttemptSemaphore(&semaphore)) << "every shared hold was given back";
    exec::ReleaseSemaphore(&semaphore);
}

void DeletePortOfAnotherTask() {
    MsgPort* port = nullptr;
    TaskThread owner([&port] { port = exec::CreateMsgPort(); });
    owner.Join();
    exec::DeleteMsgPort(port);
}

void FreePortObjectOfAnotherTask() {
    MsgPort* port = nullptr;
    TaskThread owner([&port] { port = static_cast<MsgPort*>(exec::AllocSysObject(ASOT_PORT, nullptr)); });
    owner.Join();
    exec::FreeSysObject(ASOT_PORT, port);
}

TEST_F(Misuse, PortFreedByAnotherTask) {
    EXPECT_DEATH(DeletePortOfAnotherTask(), "DeleteMsgPort\\(0x[0-9a-f]+\\): the port belongs to task");
    EXPECT_DEATH(FreePortObjectOfAnotherTask(), "FreeSysObject\\(ASOT_PORT, 0x[0-9a-f]+\\): the port's signal belongs");
}

// A port that owns no signal may be freed by any task.
TEST_F(Misuse, PortWithoutASignalOfItsOwnIsFreedByAnyTask) {
    const TagItem noSignal[] = {{ASOPORT_AllocSig, FALSE}, {TAG_END, 0}};
    const TagItem givenSignal[] = {{ASOPORT_Signal, SIGB_SINGLE}, {TAG_END, 0}};
    for (const TagItem* tags : {noSignal, givenSignal}) {
        MsgPort* port = nullptr;
        TaskThread owner([&port, tags] { port = static_cast<MsgPort*>(exec::AllocSysObject(ASOT_PORT, tags)); });
        owner.Join();
        ASSERT_NE(port, nullptr);
        exec::FreeSysObject(ASOT_PORT, port);
    }
}

}  // namespace
