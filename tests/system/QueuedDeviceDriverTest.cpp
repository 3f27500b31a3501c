// Drivers whose units serve requests one at a time, in arrival order.
#include "PortPointer.h"
#include "TaskThread.h"

#include "system/exec/QueuedDeviceDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

using tunavox::test::PortPointer;
using tunavox::test::TaskThread;

namespace {

constexpr UWORD kRecord = CMD_WRITE;  // logs io_Offset
constexpr UWORD kHold = CMD_READ;     // waits until released or aborted
constexpr UWORD kMeetOtherUnit = CMD_UPDATE;
constexpr UWORD kSpin = CMD_CLEAR;  // spends io_Offset ms of the worker's CPU
constexpr ULONG kRefusedUnit = 3;
constexpr auto kHangLimit = std::chrono::seconds(20);

std::chrono::nanoseconds ThreadCpuTime() {
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// Keeps the calling thread busy until it has spent this much CPU time.
void SpinThreadCpu(std::chrono::nanoseconds amount) {
    const auto until = ThreadCpuTime() + amount;
    while (ThreadCpuTime() < until) {}
}

// Logs what it performs and checks that a unit never performs two requests
// at once.
class TestDriver : public exec::QueuedDeviceDriver {
public:
    ~TestDriver() override { StopUnits(); }
    void Stop() { StopUnits(); }

    std::vector<ULONG> Performed() {
        std::lock_guard guard(testLock_);
        return performed_;
    }
    // The thread that performed each logged request.
    std::vector<std::thread::id> Performers() {
        std::lock_guard guard(testLock_);
        return performers_;
    }
    // From now on every request needs no waiting, as the image drive's do.
    void AnswerAtOnce() { atOnce_ = true; }
    // Waits until this many requests have been offered to be performed at
    // once; false if they never are.
    bool AwaitOffers(int count) {
        std::unique_lock lock(testLock_);
        return changed_.wait_for(lock, kHangLimit, [&] { return offers_ >= count; });
    }
    bool Overlapped() const { return overlapped_; }

    void Release() {
        std::lock_guard guard(testLock_);
        released_ = true;
        changed_.notify_all();
    }
    void AwaitHolding() {
        std::unique_lock lock(testLock_);
        changed_.wait(lock, [this] { return holding_; });
    }

    std::promise<void> unitOneMet;

protected:
    BYTE OpenUnit(ULONG unitNumber, ULONG) override { return unitNumber == kRefusedUnit ? IOERR_OPENFAIL : 0; }

    void Perform(IORequest* request) override {
        if (busy_[UnitNumber(request) % 2].exchange(true)) overlapped_ = true;
        auto* standard = reinterpret_cast<IOStdReq*>(request);
        switch (request->io_Command) {
        case kRecord: Log(standard->io_Offset); break;
        case kHold: Hold(request); break;
        case kMeetOtherUnit: Meet(request); break;
        case kSpin: SpinThreadCpu(std::chrono::milliseconds(standard->io_Offset)); break;
        default: request->io_Error = IOERR_NOCMD;
        }
        busy_[UnitNumber(request) % 2] = false;
    }

    // Called under the framework's lock; Perform never takes that one while
    // it holds testLock_, so this order cannot deadlock.
    void AbortPerform(IORequest* request) override {
        std::lock_guard guard(testLock_);
        aborting_ = request;
        changed_.notify_all();
    }

    // Called under the framework's lock, as AbortPerform is.
    bool PerformsAtOnce(const IORequest*) const override {
        std::lock_guard guard(testLock_);
        ++offers_;
        changed_.notify_all();
        return atOnce_;
    }

private:
    void Log(ULONG value) {
        std::lock_guard guard(testLock_);
        performed_.push_back(value);
        performers_.push_back(std::this_thread::get_id());
    }

    void Hold(IORequest* request) {
        std::unique_lock lock(testLock_);
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ || aborting_ == request; });
        if (aborting_ == request) request->io_Error = IOERR_ABORTED;
        holding_ = false;
        released_ = false;
    }

    // Unit 0 waits for unit 1 to perform: the units work side by side.
    void Meet(IORequest* request) {
        if (UnitNumber(request) == 1) {
            unitOneMet.set_value();
        } else if (unitMet_.wait_for(kHangLimit) != std::future_status::ready) {
            request->io_Error = IOERR_UNITBUSY;
        }
    }

    mutable std::mutex testLock_;
    mutable std::condition_variable changed_;
    std::vector<ULONG> performed_;
    std::vector<std::thread::id> performers_;
    std::atomic<bool> atOnce_{false};
    mutable int offers_ = 0;
    bool holding_ = false;
    bool released_ = false;
    IORequest* aborting_ = nullptr;
    std::atomic<bool> busy_[2] = {false, false};
    std::atomic<bool> overlapped_{false};
    std::shared_future<void> unitMet_ = unitOneMet.get_future().share();
};

// A request of the calling task, with a reply port of its own.
struct OwnRequest {
    explicit OwnRequest(ULONG unit = 0) {
        request.io_Message.mn_ReplyPort = port.get();
        EXPECT_EQ(exec::OpenDevice("queued.device", unit, Io(), 0), 0);
    }
    ~OwnRequest() { exec::CloseDevice(Io()); }
    IORequest* Io() { return reinterpret_cast<IORequest*>(&request); }
    void Send(UWORD command, ULONG offset = 0) {
        request.io_Command = command;
        request.io_Offset = offset;
        exec::SendIO(Io());
    }

    PortPointer port{exec::CreateMsgPort()};
    IOStdReq request{};
};

class QueuedDevice : public testing::Test {
protected:
    void SetUp() override { device = exec::AddDevice("queued.device", driver.get()); }
    void TearDown() override {
        driver.reset();
        exec::RemoveDevice(device);
    }

    std::unique_ptr<TestDriver> driver = std::make_unique<TestDriver>();
    Device* device = nullptr;
};

TEST_F(QueuedDevice, OpensOfOneUnitShareItsRecordAndOtherUnitsDoNot) {
    OwnRequest first(0), second(0), other(1);
    EXPECT_EQ(first.request.io_Unit, second.request.io_Unit);
    EXPECT_NE(first.request.io_Unit, other.request.io_Unit);
    EXPECT_EQ(exec::QueuedDeviceDriver::UnitNumber(other.Io()), 1u);
    EXPECT_EQ(first.request.io_Unit->unit_OpenCnt, 2);

    IOStdReq refused{};
    EXPECT_EQ(exec::OpenDevice("queued.device", kRefusedUnit, reinterpret_cast<IORequest*>(&refused), 0),
              IOERR_OPENFAIL);
    Device* refusedDevice = refused.io_Device;
    EXPECT_EQ(refusedDevice, nullptr);
}

TEST_F(QueuedDevice, DoIOPerformsOnTheUnitsWorker) {
    OwnRequest own;
    own.request.io_Command = kRecord;
    own.request.io_Offset = 42;
    EXPECT_EQ(exec::DoIO(own.Io()), 0);
    own.request.io_Command = CMD_INVALID;
    EXPECT_EQ(exec::DoIO(own.Io()), IOERR_NOCMD);
    EXPECT_EQ(driver->Performed(), (std::vector<ULONG>{42}));
}

// The unit's CPU time counts what it performs, on its worker or at once on
// the sender's task, not what its caller spends otherwise; a unit never
// opened has none.
TEST_F(QueuedDevice, UnitCpuTimeCountsWhatTheUnitPerforms) {
    using namespace std::chrono_literals;
    EXPECT_EQ(driver->UnitCpuTime(0), std::nullopt);
    OwnRequest own;
    own.request.io_Command = kSpin;
    own.request.io_Offset = 40;
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "performed at once" : "performed by the worker");
        if (atOnce) driver->AnswerAtOnce();
        const auto before = driver->UnitCpuTime(0);
        ASSERT_TRUE(before);
        EXPECT_EQ(exec::DoIO(own.Io()), 0);
        const auto performed = driver->UnitCpuTime(0);
        ASSERT_TRUE(performed);
        EXPECT_GE(*performed - *before, 40ms);

        SpinThreadCpu(40ms);
        const auto idle = driver->UnitCpuTime(0);
        ASSERT_TRUE(idle);
        EXPECT_LT(*idle - *performed, 20ms);
    }
    EXPECT_EQ(driver->UnitCpuTime(1), std::nullopt);
}

// Several tasks send to one unit at once; the unit performs the requests in
// the order they were sent, one at a time.
void ServesSeveralTasksInArrivalOrder(TestDriver& driver) {
    constexpr int kTasks = 4;
    constexpr int kRequestsEach = 50;
    std::mutex sendLock;
    std::vector<ULONG> sent;
    std::vector<std::unique_ptr<TaskThread>> tasks;
    for (int t = 0; t < kTasks; ++t) {
        tasks.push_back(std::make_unique<TaskThread>([&, t] {
            OwnRequest own;
            for (int i = 0; i < kRequestsEach; ++i) {
                const ULONG id = static_cast<ULONG>(t * 1000 + i);
                {
                    // The order of arrival is the order of SendIO.
                    std::lock_guard guard(sendLock);
                    sent.push_back(id);
                    own.Send(kRecord, id);
                }
                EXPECT_EQ(exec::WaitIO(own.Io()), 0);
            }
        }));
    }
    tasks.clear();
    EXPECT_EQ(driver.Performed(), sent);
    EXPECT_FALSE(driver.Overlapped());
}

TEST_F(QueuedDevice, RequestsFromSeveralTasksAreServedInArrivalOrder) { ServesSeveralTasksInArrivalOrder(*driver); }

TEST_F(QueuedDevice, RequestsPerformedAtOnceFromSeveralTasksAreServedInArrivalOrder) {
    driver->AnswerAtOnce();
    ServesSeveralTasksInArrivalOrder(*driver);
}

// A request that needs no waiting is performed inside SendIO on the
// sender's task, and then is done as any replied request is: on its reply
// port, seen by CheckIO, taken by WaitIO, left alone by AbortIO. Sent by
// DoIO it stays quick and never reaches the port.
TEST_F(QueuedDevice, ARequestThatNeedsNoWaitingIsPerformedOnTheSendersTask) {
    driver->AnswerAtOnce();
    OwnRequest own;
    own.Send(kRecord, 1);
    EXPECT_EQ(exec::CheckIO(own.Io()), own.Io()) << "done when SendIO returns";
    exec::AbortIO(own.Io());
    EXPECT_EQ(own.request.io_Error, 0) << "a finished request is left alone";
    EXPECT_EQ(exec::WaitIO(own.Io()), 0);
    EXPECT_EQ(exec::GetMsg(own.port.get()), nullptr) << "WaitIO took the reply off the port";

    own.request.io_Command = kRecord;
    own.request.io_Offset = 2;
    EXPECT_EQ(exec::DoIO(own.Io()), 0);
    EXPECT_NE(own.request.io_Flags & IOF_QUICK, 0) << "finished at once, not replied";
    EXPECT_EQ(exec::GetMsg(own.port.get()), nullptr);

    EXPECT_EQ(driver->Performed(), (std::vector<ULONG>{1, 2}));
    const std::vector<std::thread::id> here(2, std::this_thread::get_id());
    EXPECT_EQ(driver->Performers(), here);
}

// While one task performs a request at once, the next sender waits its turn
// and then performs its own on its task too, not on the unit's worker.
TEST_F(QueuedDevice, ASenderWaitsItsTurnBehindARequestPerformedAtOnce) {
    driver->AnswerAtOnce();
    TaskThread holder([&] {
        OwnRequest own;
        own.Send(kHold);
        EXPECT_EQ(exec::WaitIO(own.Io()), 0);
    });
    driver->AwaitHolding();
    std::thread::id nextTask;
    TaskThread next([&] {
        nextTask = std::this_thread::get_id();
        OwnRequest own;
        own.Send(kRecord, 7);
        EXPECT_EQ(exec::WaitIO(own.Io()), 0);
    });
    const bool offered = driver->AwaitOffers(2);  // the holder's and the next sender's
    driver->Release();
    ASSERT_TRUE(offered) << "the next request was never offered to be performed at once";
    next.Join();
    EXPECT_EQ(driver->Performed(), (std::vector<ULONG>{7}));
    EXPECT_EQ(driver->Performers(), (std::vector<std::thread::id>{nextTask}));
    EXPECT_FALSE(driver->Overlapped());
}

TEST_F(QueuedDevice, RequestsQueuedByOneTaskKeepTheirOrder) {
    OwnRequest holder;
    holder.Send(kHold);
    driver->AwaitHolding();
    std::vector<std::unique_ptr<OwnRequest>> queued;
    for (ULONG i = 0; i < 10; ++i) {
        queued.push_back(std::make_unique<OwnRequest>());
        queued.back()->Send(kRecord, i);
    }
    driver->Release();
    EXPECT_EQ(exec::WaitIO(holder.Io()), 0);
    for (auto& own : queued) EXPECT_EQ(exec::WaitIO(own->Io()), 0);
    EXPECT_EQ(driver->Performed(), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(QueuedDevice, UnitsWorkSideBySide) {
    OwnRequest zero(0), one(1);
    zero.Send(kMeetOtherUnit);
    one.Send(kMeetOtherUnit);
    EXPECT_EQ(exec::WaitIO(zero.Io()), 0) << "unit 0 waited in vain for unit 1";
    EXPECT_EQ(exec::WaitIO(one.Io()), 0);
}

TEST_F(QueuedDevice, AbortingAQueuedRequestRepliesItAtOnce) {
    OwnRequest holder, aborted, after;
    holder.Send(kHold);
    driver->AwaitHolding();
    aborted.Send(kRecord, 1);
    after.Send(kRecord, 2);
    exec::AbortIO(aborted.Io());
    // Replied while the unit is still busy with the first request.
    EXPECT_EQ(exec::WaitIO(aborted.Io()), IOERR_ABORTED);
    driver->Release();
    EXPECT_EQ(exec::WaitIO(holder.Io()), 0);
    EXPECT_EQ(exec::WaitIO(after.Io()), 0);
    EXPECT_EQ(driver->Performed(), (std::vector<ULONG>{2}));
    exec::AbortIO(after.Io());  // already done: left alone
    EXPECT_EQ(after.request.io_Error, 0);
}

TEST_F(QueuedDevice, AbortingTheRequestInProgressAsksThePerform) {
    OwnRequest holder;
    holder.Send(kHold);
    driver->AwaitHolding();
    exec::AbortIO(holder.Io());
    EXPECT_EQ(exec::WaitIO(holder.Io()), IOERR_ABORTED);
}

TEST_F(QueuedDevice, StoppingAbortsWhatIsQueuedAndRefusesWhatComesLater) {
    OwnRequest holder, queued;
    holder.Send(kHold);
    driver->AwaitHolding();
    queued.Send(kRecord, 1);
    // Stopping waits for the request in progress, so it runs on its own.
    std::thread stopper([this] { driver->Stop(); });
    EXPECT_EQ(exec::WaitIO(queued.Io()), IOERR_ABORTED);
    driver->Release();
    EXPECT_EQ(exec::WaitIO(holder.Io()), 0);
    stopper.join();
    EXPECT_TRUE(driver->Performed().empty());

    holder.Send(kRecord, 2);
    EXPECT_EQ(exec::WaitIO(holder.Io()), IOERR_ABORTED);
    IOStdReq late{};
    EXPECT_EQ(exec::OpenDevice("queued.device", 0, reinterpret_cast<IORequest*>(&late), 0), IOERR_UNITBUSY);
}

}  // namespace
