// Message ports between tasks.
#include "PortPointer.h"
#include "TaskThread.h"

#include "system/exec/Ports.h"

#include <gtest/gtest.h>

#include <memory>

using tunavox::test::AwaitRunState;
using tunavox::test::PortPointer;
using tunavox::test::TaskThread;

namespace {

// A message with a payload, as callers of the system build them.
struct TestMessage {
    // Must stay the first member: Body() casts a Message pointer straight back to the TestMessage
    // around it, which works only while both share one address.
    Message header{};
    int payload = 0;
};

Message* Header(TestMessage& message) { return &message.header; }
TestMessage* Body(Message* message) { return reinterpret_cast<TestMessage*>(message); }

// Setting no bits under an empty mask changes nothing, so the returned old value is a plain read
// of the caller's signals.
ULONG PendingSignals() { return exec::SetSignal(0, 0); }

TEST(Ports, CreateMsgPortTakesAFreshSignalOfTheCaller) {
    TaskThread thread([] {
        PortPointer port(exec::CreateMsgPort());
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->mp_Node.ln_Type, NT_MSGPORT);
        EXPECT_EQ(port->mp_Flags & PF_ACTION, PA_SIGNAL);
        Task* signalled = port->mp_SigTask;  // copied out of the packed record
        EXPECT_EQ(signalled, exec::FindTask(nullptr));
        EXPECT_GE(port->mp_SigBit, 16);
        EXPECT_EQ(exec::GetMsg(port.get()), nullptr);

        // Copied out because the port can no longer be read after reset(), while the bit number is
        // still needed to show that it is free again.
        const BYTE bit = static_cast<BYTE>(port->mp_SigBit);
        EXPECT_EQ(exec::AllocSignal(bit), -1) << "the port's signal is taken";
        port.reset();
        EXPECT_EQ(exec::AllocSignal(bit), bit) << "DeleteMsgPort gives the signal back";
        exec::FreeSignal(bit);
        exec::DeleteMsgPort(nullptr);
    });
}

TEST(Ports, CreateMsgPortFailsWhenTheTaskHasNoFreeSignal) {
    TaskThread thread([] {
        // Takes signals until none is left, so CreateMsgPort has none to allocate. Doing this in a
        // task of its own leaves the test's main task with its signals.
        while (exec::AllocSignal(-1) != -1) {}
        EXPECT_EQ(exec::CreateMsgPort(), nullptr);
    });
}

TEST(Ports, MessagesComeOutInTheOrderTheyWentIn) {
    PortPointer port(exec::CreateMsgPort());
    TestMessage messages[5];
    for (int i = 0; i < 5; ++i) {
        messages[i].payload = i;
        exec::PutMsg(port.get(), Header(messages[i]));
        EXPECT_EQ(messages[i].header.mn_Node.ln_Type, NT_MESSAGE);
    }
    for (int i = 0; i < 5; ++i) {
        Message* got = exec::GetMsg(port.get());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(Body(got)->payload, i);
    }
    EXPECT_EQ(exec::GetMsg(port.get()), nullptr);
    // GetMsg takes messages without clearing the port's signal, so the bit raised by PutMsg is
    // cleared by hand and does not stay pending on this task.
    exec::SetSignal(0, 1u << port->mp_SigBit);
}

TEST(Ports, PutMsgToASignallingPortWakesItsTask) {
    std::promise<MsgPort*> portReady;
    int payloadSeen = 0;
    TaskThread receiver([&] {
        PortPointer port(exec::CreateMsgPort());
        portReady.set_value(port.get());
        Message* message = exec::WaitPort(port.get());
        EXPECT_EQ(exec::GetMsg(port.get()), message) << "WaitPort leaves the message queued";
        payloadSeen = Body(message)->payload;
        exec::ReplyMsg(message);
    });
    MsgPort* port = portReady.get_future().get();
    // Once the receiver sleeps in WaitPort, the PutMsg below has to wake it; sent earlier, the
    // message might simply be found in the queue.
    AwaitRunState(receiver.task(), TS_WAIT);

    PortPointer replyPort(exec::CreateMsgPort());
    TestMessage message;
    message.header.mn_ReplyPort = replyPort.get();
    message.payload = 1234;  // written before PutMsg, read by the receiver
    exec::PutMsg(port, Header(message));
    EXPECT_EQ(exec::WaitPort(replyPort.get()), Header(message));
    EXPECT_EQ(exec::GetMsg(replyPort.get()), Header(message));
    EXPECT_EQ(message.header.mn_Node.ln_Type, NT_REPLYMSG);
    receiver.Join();
    EXPECT_EQ(payloadSeen, 1234);
}

TEST(Ports, IgnoringPortQueuesWithoutSignalling) {
    PortPointer port(exec::CreateMsgPort());
    const ULONG bit = 1u << port->mp_SigBit;
    port->mp_Flags = PA_IGNORE;
    // Starts from a cleared bit, so that if it is set after the sender has finished, PutMsg must
    // have raised it.
    exec::SetSignal(0, bit);
    TestMessage message;
    TaskThread sender([&] { exec::PutMsg(port.get(), Header(message)); });
    sender.Join();
    EXPECT_EQ(PendingSignals() & bit, 0u);
    // A waiter still finds what was queued while the port ignored arrivals.
    port->mp_Flags = PA_SIGNAL;
    // The bit is still clear here, so WaitPort has to look at the queue before it sleeps; waiting
    // for the signal alone would hang.
    EXPECT_EQ(exec::WaitPort(port.get()), Header(message));
    EXPECT_EQ(exec::GetMsg(port.get()), Header(message));
}

TEST(Ports, ReplyWithoutAReplyPortFreesTheMessage) {
    TestMessage message;
    exec::ReplyMsg(Header(message));
    EXPECT_EQ(message.header.mn_Node.ln_Type, NT_FREEMSG);
}

TEST(Ports, ManySendersOneReceiverLoseNothing) {
    constexpr int kSenders = 3;
    constexpr int kMessages = 300;
    std::promise<MsgPort*> portReady;
    long sum = 0;
    TaskThread receiver([&] {
        PortPointer port(exec::CreateMsgPort());
        portReady.set_value(port.get());
        for (int received = 0; received < kSenders * kMessages; ++received) {
            exec::WaitPort(port.get());
            Message* message = exec::GetMsg(port.get());
            // Read before the reply, because the sender writes its next payload into the same
            // message as soon as the reply arrives.
            sum += Body(message)->payload;
            exec::ReplyMsg(message);
        }
    });
    MsgPort* port = portReady.get_future().get();
    std::vector<std::unique_ptr<TaskThread>> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.push_back(std::make_unique<TaskThread>([port] {
            PortPointer replyPort(exec::CreateMsgPort());
            // One message is reused for all rounds, so each reply must be taken before the next
            // write. At most three messages are therefore in flight, one for each sender.
            TestMessage message;
            message.header.mn_ReplyPort = replyPort.get();
            for (int i = 1; i <= kMessages; ++i) {
                message.payload = i;
                exec::PutMsg(port, Header(message));
                exec::WaitPort(replyPort.get());
                exec::GetMsg(replyPort.get());
            }
        }));
    }
    senders.clear();
    receiver.Join();
    // Each sender contributes 1 + 2 + ... + 300 = 45150, so three give 135450. A lost message
    // would leave its sender and the receiver waiting; the sum catches wrong or repeated payloads.
    EXPECT_EQ(sum, static_cast<long>(kSenders) * kMessages * (kMessages + 1) / 2);
}

}  // namespace
