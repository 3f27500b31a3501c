// The device framework: binding requests to drivers, and moving them
// through a driver that completes them from another thread.
#include "PortPointer.h"
#include "TaskThread.h"

#include "system/exec/FaultInjection.h"
#include "system/exec/Io.h"
#include "system/exec/SysObjects.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

using tunavox::test::AwaitRunState;
using tunavox::test::PortPointer;
using tunavox::test::TaskThread;

namespace {

// Runs device requests through a driver whose behaviour the tests choose by unit number and
// command. The fixture registers the driver as gate.device and binds its request with OpenDevice;
// DoIO or SendIO then brings the request to BeginIO, which finishes it on the spot or holds it. A
// held request moves on when the test completes or aborts it, and the reply goes to the port where
// WaitIO collects it. The driver's queue and its open and close counts are shared between threads
// under one lock.
constexpr ULONG kBusyUnit = 7;
constexpr UWORD kEchoCommand = CMD_READ;
constexpr UWORD kQuickCommand = CMD_UPDATE;
constexpr UWORD kQuickAndRepliedCommand = CMD_CLEAR;  // a driver that breaks the quick rule

// Holds every request until the test completes it; completions are replied
// from a thread of their own, as a device's task would. Requests with
// kEchoCommand complete at once, on the requester's task, and are replied;
// kQuickCommand completes at once too, and is replied only when it was not
// sent quick (IOF_QUICK, as DoIO sends it).
class GateDriver : public exec::DeviceDriver {
public:
    BYTE Open(IORequest* request, ULONG unitNumber, ULONG) override {
        std::lock_guard guard(lock_);
        // Counted before the unit is checked, so refused opens count too and Opens() tells whether
        // the driver was reached at all.
        ++opens_;
        if (unitNumber == kBusyUnit) return IOERR_UNITBUSY;
        request->io_Unit = &unit_;
        return 0;
    }

    void Close(IORequest*) override {
        std::lock_guard guard(lock_);
        ++closes_;
    }

    void BeginIO(IORequest* request) override {
        // Taken before IOF_QUICK is cleared below, so that a test sees the flags as they were
        // sent.
        flagsSeen_ = request->io_Flags;
        // io_Length and io_Actual exist only in IOStdReq, so each request sent to this driver must
        // be one.
        auto* standard = reinterpret_cast<IOStdReq*>(request);
        if (request->io_Command == kQuickCommand || request->io_Command == kQuickAndRepliedCommand) {
            standard->io_Actual = standard->io_Length;
            const bool quick = (request->io_Flags & IOF_QUICK) != 0;
            // IOF_QUICK left set tells the sender that no reply will come. kQuickCommand therefore
            // replies only when the flag was not set, while kQuickAndRepliedCommand replies in
            // both cases.
            if (!quick || request->io_Command == kQuickAndRepliedCommand) exec::ReplyMsg(&request->io_Message);
            return;
        }
        // This must happen before the reply or the queueing, since after a reply the request
        // belongs to its sender again.
        request->io_Flags &= ~IOF_QUICK;  // the rest are replied
        if (request->io_Command == kEchoCommand) {
            standard->io_Actual = standard->io_Length;
            exec::ReplyMsg(&request->io_Message);
            return;
        }
        std::lock_guard guard(lock_);
        held_.push_back(request);
        begun_.notify_all();
    }

    // A request that is no longer held is left alone, because Complete looks for it in the queue
    // first.
    void AbortIO(IORequest* request) override { Complete(request, IOERR_ABORTED); }

    // Sleeps until BeginIO has queued a request, and returns the oldest without taking it off;
    // Complete does that.
    IORequest* AwaitHeld() {
        std::unique_lock lock(lock_);
        begun_.wait(lock, [this] { return !held_.empty(); });
        return held_.front();
    }

    // Replies the request if it is still held.
    void Complete(IORequest* request, BYTE error) {
        {
            // Finding and erasing under one lock lets only one of two competing calls reply the
            // request. The lock is released before the reply.
            std::lock_guard guard(lock_);
            auto found = std::find(held_.begin(), held_.end(), request);
            if (found == held_.end()) return;
            held_.erase(found);
        }
        // The error has to be in place before the reply, as the requester may read it at once.
        request->io_Error = error;
        // The join means the reply is on its port when Complete returns, so a test can check for
        // it without waiting.
        std::thread([request] { exec::ReplyMsg(&request->io_Message); }).join();
    }

    int Opens() {
        std::lock_guard guard(lock_);
        return opens_;
    }
    int Closes() {
        std::lock_guard guard(lock_);
        return closes_;
    }
    UBYTE FlagsSeen() const { return flagsSeen_; }

private:
    std::mutex lock_;
    std::condition_variable begun_;
    std::deque<IORequest*> held_;
    // Only its address is used, as a unit to put into io_Unit.
    Unit unit_{};
    int opens_ = 0;
    int closes_ = 0;
    UBYTE flagsSeen_ = 0;
};

class Devices : public testing::Test {
protected:
    void SetUp() override {
        device = exec::AddDevice("gate.device", &driver);
        ASSERT_NE(device, nullptr);
        request.io_Message.mn_ReplyPort = port.get();
        request.io_Message.mn_Length = sizeof request;
    }
    void TearDown() override {
        // The close comes before the removal, so that the device goes without this open. It does
        // nothing when the request has no device, as after a failed open.
        exec::CloseDevice(reinterpret_cast<IORequest*>(&request));
        exec::RemoveDevice(device);
        exec::faults::Reset();
    }

    IORequest* Request() { return reinterpret_cast<IORequest*>(&request); }
    BYTE Open(ULONG unit = 0) { return exec::OpenDevice("gate.device", unit, Request(), 0); }
    Device* OpenedDevice() const { return request.io_Device; }

    GateDriver driver;
    Device* device = nullptr;
    PortPointer port{exec::CreateMsgPort()};
    IOStdReq request{};
};

TEST_F(Devices, OpenDeviceBindsTheRequestAndCountsTheOpen) {
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(OpenedDevice(), device);
    EXPECT_NE(request.io_Unit, nullptr);
    EXPECT_EQ(request.io_Error, 0);
    EXPECT_EQ(device->dd_Library.lib_OpenCnt, 1);
    EXPECT_EQ(exec::CheckIO(Request()), Request()) << "an opened request is idle";
    EXPECT_EQ(exec::WaitIO(Request()), 0) << "waiting for an idle request returns at once";

    exec::CloseDevice(Request());
    EXPECT_EQ(OpenedDevice(), nullptr);
    EXPECT_EQ(device->dd_Library.lib_OpenCnt, 0);
    EXPECT_EQ(driver.Closes(), 1);
    // Neither the second close nor the null one may reach the driver, so its count stays at 1.
    exec::CloseDevice(Request());
    exec::CloseDevice(nullptr);
    EXPECT_EQ(driver.Closes(), 1) << "closing a request without a device does nothing";
}

TEST_F(Devices, FailedOpensLeaveNoDeviceAndSayWhy) {
    EXPECT_EQ(exec::OpenDevice("missing.device", 0, Request(), 0), IOERR_OPENFAIL);
    EXPECT_EQ(OpenedDevice(), nullptr);
    EXPECT_EQ(request.io_Error, IOERR_OPENFAIL);

    EXPECT_EQ(Open(kBusyUnit), IOERR_UNITBUSY) << "the driver's own error";
    EXPECT_EQ(OpenedDevice(), nullptr);
    EXPECT_EQ(request.io_Error, IOERR_UNITBUSY);
    EXPECT_EQ(device->dd_Library.lib_OpenCnt, 0);

    exec::faults::FailOpenDevice("gate.device");
    // Already 1 here, from the refused open of the busy unit, which is why the count is compared
    // and not expected to be 0.
    const int opensBefore = driver.Opens();
    EXPECT_EQ(Open(), IOERR_OPENFAIL);
    EXPECT_EQ(OpenedDevice(), nullptr);
    EXPECT_EQ(driver.Opens(), opensBefore) << "an injected failure never reaches the driver";
    exec::faults::Reset();
    // The same request can be opened after three failures, without being set up again.
    EXPECT_EQ(Open(), 0);
}

TEST_F(Devices, ANameIsTakenOnce) {
    GateDriver other;
    EXPECT_EQ(exec::AddDevice("gate.device", &other), nullptr);
}

TEST_F(Devices, DoIOWaitsForTheDriverAndTakesTheReplyOffThePort) {
    ASSERT_EQ(Open(), 0);
    request.io_Command = kEchoCommand;
    request.io_Length = 2352;
    request.io_Flags = IOF_QUICK;
    // A leftover from earlier use; the result of 0 below shows that it does not survive into the
    // new request.
    request.io_Error = 99;
    EXPECT_EQ(exec::DoIO(Request()), 0);
    EXPECT_EQ(request.io_Actual, 2352u);
    EXPECT_NE(driver.FlagsSeen() & IOF_QUICK, 0) << "DoIO offers the driver a quick completion";
    EXPECT_EQ(request.io_Flags & IOF_QUICK, 0) << "the driver replied instead";
    EXPECT_EQ(request.io_Message.mn_Node.ln_Type, NT_REPLYMSG);
    EXPECT_TRUE(exec::IsListEmpty(&port->mp_MsgList));
}

// A request the driver finishes inside BeginIO: sent by DoIO it stays quick
// and never reaches the reply port or signals it; sent by SendIO it is
// replied as any other, once.
TEST_F(Devices, ARequestFinishedAtOnceIsRepliedOnlyWhenNotSentQuick) {
    struct Case {
        const char* how;
        bool doIO;
        bool staysQuick;
        // How many replies lie on the port before WaitIO; 0 also means that the port's signal must
        // be unset.
        std::size_t onPortBeforeWait;
    };
    const Case cases[] = {{"DoIO", true, true, 0}, {"SendIO", false, false, 1}};
    ASSERT_EQ(Open(), 0);
    const ULONG portSignal = 1u << port->mp_SigBit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Clears a signal left from before, so that the check below sees only what this case
        // raised.
        exec::SetSignal(0, portSignal);
        request.io_Command = kQuickCommand;
        request.io_Length = 588;
        // Reset so that the 588 found below comes from this round and not from the one before.
        request.io_Actual = 0;
        if (c.doIO) {
            EXPECT_EQ(exec::DoIO(Request()), 0);
        } else {
            exec::SendIO(Request());
        }
        EXPECT_EQ((request.io_Flags & IOF_QUICK) != 0, c.staysQuick);
        EXPECT_EQ(request.io_Actual, 588u);
        std::size_t onPort = 0;
        // The list ends at its tail node, whose ln_Succ is null, so an empty list counts 0.
        for (Node* node = port->mp_MsgList.lh_Head; node->ln_Succ; node = node->ln_Succ) ++onPort;
        EXPECT_EQ(onPort, c.onPortBeforeWait);
        // SetSignal with an empty mask changes nothing and returns the signals as they stand.
        EXPECT_EQ((exec::SetSignal(0, 0) & portSignal) != 0, c.onPortBeforeWait > 0) << "the reply port's signal";
        EXPECT_EQ(exec::CheckIO(Request()), Request());
        // For DoIO there is nothing to take off and the call returns at once; for SendIO it
        // removes the one reply. The GetMsg below then finds no second one.
        EXPECT_EQ(exec::WaitIO(Request()), 0);
        EXPECT_TRUE(exec::IsListEmpty(&port->mp_MsgList));
        EXPECT_EQ(exec::GetMsg(port.get()), nullptr);
    }
}

TEST_F(Devices, ADriverThatBothFinishesAtOnceAndRepliesIsStopped) {
    ASSERT_EQ(Open(), 0);
    request.io_Command = kQuickAndRepliedCommand;
    // The statement runs in a child process, so the request in this process stays opened and
    // unsent for the teardown.
    EXPECT_DEATH(exec::DoIO(Request()), "completed a request at once \\(IOF_QUICK\\) and also replied it");
}

TEST_F(Devices, SendIOReturnsAtOnceAndWaitIOSleepsUntilTheReply) {
    ASSERT_EQ(Open(), 0);
    request.io_Command = CMD_WRITE;
    BYTE waited = 0;
    TaskThread requester([&] {
        // The request's reply port must signal the task that waits on it.
        PortPointer own(exec::CreateMsgPort());
        request.io_Message.mn_ReplyPort = own.get();
        exec::SendIO(Request());
        EXPECT_EQ(request.io_Message.mn_Node.ln_Type, NT_MESSAGE);
        // Certain whatever the timing: the driver holds the request until the main thread
        // completes it, and that waits for this task to sleep.
        EXPECT_EQ(exec::CheckIO(Request()), nullptr) << "still in flight";
        waited = exec::WaitIO(Request());
        EXPECT_TRUE(exec::IsListEmpty(&own->mp_MsgList));
        // Puts the fixture's port back, since own is destroyed when this task ends.
        request.io_Message.mn_ReplyPort = port.get();
    });
    IORequest* held = driver.AwaitHeld();
    EXPECT_EQ(held, Request());
    // Completing only once the task sleeps makes sure that the reply wakes WaitIO, and that WaitIO
    // does not merely find the request done.
    AwaitRunState(requester.task(), TS_WAIT);
    driver.Complete(held, 29);
    // The join comes before waited is read, as the other task writes it.
    requester.Join();
    EXPECT_EQ(waited, 29);
}

TEST_F(Devices, CheckIOSeesTheCompletionAndWaitIOThenReturnsAtOnce) {
    ASSERT_EQ(Open(), 0);
    request.io_Command = CMD_WRITE;
    exec::SendIO(Request());
    EXPECT_EQ(exec::CheckIO(Request()), nullptr);
    driver.Complete(driver.AwaitHeld(), 0);
    EXPECT_EQ(exec::CheckIO(Request()), Request());
    EXPECT_FALSE(exec::IsListEmpty(&port->mp_MsgList)) << "completed, still on its port";
    EXPECT_EQ(exec::WaitIO(Request()), 0);
    EXPECT_TRUE(exec::IsListEmpty(&port->mp_MsgList));
}

TEST_F(Devices, AbortIOEndsTheRequestWhichIsStillWaitedFor) {
    ASSERT_EQ(Open(), 0);
    request.io_Command = CMD_WRITE;
    exec::SendIO(Request());
    driver.AwaitHeld();
    exec::AbortIO(Request());
    // Aborting only ends the request early. Its reply still goes to the port and has to be
    // collected like any other.
    EXPECT_EQ(exec::WaitIO(Request()), IOERR_ABORTED);
    exec::AbortIO(Request());  // finished: nothing to abort
    EXPECT_EQ(exec::CheckIO(Request()), Request());
}

TEST_F(Devices, WaitIOTakesOnlyItsOwnRequestOffASharedPort) {
    ASSERT_EQ(Open(), 0);
    // The copy shares device, unit and reply port with the opened request but is no open of its
    // own, so the teardown closes just the one.
    IOStdReq second = request;
    request.io_Command = CMD_WRITE;
    second.io_Command = CMD_WRITE;
    auto* secondRequest = reinterpret_cast<IORequest*>(&second);
    exec::SendIO(Request());
    exec::SendIO(secondRequest);
    // Completed in sending order, so the first request lies at the head and WaitIO has to reach
    // past it for the second.
    driver.Complete(Request(), 0);
    driver.Complete(secondRequest, 0);
    EXPECT_EQ(exec::WaitIO(secondRequest), 0);
    EXPECT_EQ(exec::GetHead(&port->mp_MsgList), &request.io_Message.mn_Node);
    EXPECT_EQ(exec::WaitIO(Request()), 0);
    EXPECT_TRUE(exec::IsListEmpty(&port->mp_MsgList));
}

TEST_F(Devices, SendingARequestWithoutADeviceRepliesItWithAnError) {
    request.io_Command = kEchoCommand;
    EXPECT_EQ(exec::DoIO(Request()), IOERR_OPENFAIL);
}

TEST_F(Devices, ADuplicateOfAnOpenedRequestIsIdleAndMayBeTheOneClosed) {
    ASSERT_EQ(Open(), 0);
    const TagItem tags[] = {{ASOIOR_Duplicate, reinterpret_cast<std::uintptr_t>(&request)}, {TAG_END, 0}};
    auto* copy = static_cast<IOStdReq*>(exec::AllocSysObject(ASOT_IOREQUEST, tags));
    ASSERT_NE(copy, nullptr);
    auto* copyRequest = reinterpret_cast<IORequest*>(copy);
    EXPECT_EQ(exec::CheckIO(copyRequest), copyRequest);
    copy->io_Command = kEchoCommand;
    copy->io_Length = 12;
    EXPECT_EQ(exec::DoIO(copyRequest), 0);
    EXPECT_EQ(copy->io_Actual, 12u);

    // Original and copy stand for a single open, so closing either brings the count from 1 to 0.
    // The original must then lose its device, or the teardown would close it again.
    exec::CloseDevice(copyRequest);
    EXPECT_EQ(device->dd_Library.lib_OpenCnt, 0);
    exec::FreeSysObject(ASOT_IOREQUEST, copy);
    request.io_Device = nullptr;  // its one open is closed
}

TEST_F(Devices, CreateIORequestNeedsAPortAndAWholeRequest) {
    IORequest* created = exec::CreateIORequest(port.get(), sizeof(IOStdReq));
    ASSERT_NE(created, nullptr);
    MsgPort* reply = created->io_Message.mn_ReplyPort;
    EXPECT_EQ(reply, port.get());
    EXPECT_EQ(created->io_Message.mn_Length, sizeof(IOStdReq));
    exec::DeleteIORequest(created);
    exec::DeleteIORequest(nullptr);
    EXPECT_EQ(exec::CreateIORequest(nullptr, sizeof(IOStdReq)), nullptr);
    // A bare Message is smaller than an IORequest, so the size is refused even with a valid port.
    EXPECT_EQ(exec::CreateIORequest(port.get(), sizeof(Message)), nullptr);
}

}  // namespace
