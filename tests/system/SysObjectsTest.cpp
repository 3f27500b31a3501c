// System objects: each type as its tags ask, freed whole.
#include "TagData.h"

#include "system/exec/FaultInjection.h"
#include "system/exec/Memory.h"
#include "system/exec/SysObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using tunavox::test::TagData;

namespace {

// Allocates system objects of each type from tag lists, checks the fields they come with, and
// frees them again. The typed wrapper closes the tag list and casts the result; its list lives
// only for the duration of the call. The fixture notes the memory in use before each test and
// compares it afterwards, so a test must free whatever it allocates, and an object freed only in
// part fails the test that made it. Signals are watched in the same way, by comparing the task's
// allocation mask before and after.
template <typename Record> Record* Alloc(ULONG type, std::initializer_list<TagItem> tags) {
    std::vector<TagItem> list(tags);
    list.push_back({TAG_END, 0});
    return static_cast<Record*>(exec::AllocSysObject(type, list.data()));
}

// Checks the half-open range from `from` up to but not including `to`, so an empty range counts as
// cleared. Callers start past the Message header when the allocator has already filled in the
// length and reply port there.
bool IsCleared(const void* memory, std::size_t from, std::size_t to) {
    const auto* bytes = static_cast<const UBYTE*>(memory);
    return std::all_of(bytes + from, bytes + to, [](UBYTE byte) { return byte == 0; });
}

// One bit per signal the calling task has allocated, so equal masks before and after mean nothing
// was taken or lost.
ULONG SignalsAllocated() { return exec::FindTask(nullptr)->tc_SigAlloc; }

class SysObjects : public testing::Test {
protected:
    void SetUp() override { baseline = exec::BytesInUse(); }
    void TearDown() override {
        // Comes first so that a fault still armed by a test that ended early cannot hit an
        // allocation in a later one.
        exec::faults::Reset();
        EXPECT_EQ(exec::BytesInUse(), baseline) << "an object was not freed whole";
    }
    // Taken anew for each test, so only that test's own allocations count.
    std::uint64_t baseline = 0;
};

TEST_F(SysObjects, APortTakesAFreshSignalOfTheCallerAndGivesItBack) {
    const ULONG before = SignalsAllocated();
    auto* port = Alloc<MsgPort>(ASOT_PORT, {});
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->mp_Node.ln_Type, NT_MSGPORT);
    EXPECT_EQ(port->mp_Flags, PA_SIGNAL);
    Task* signalled = port->mp_SigTask;
    EXPECT_EQ(signalled, exec::FindTask(nullptr));
    EXPECT_GE(port->mp_SigBit, 16);
    // Exactly one bit may be new: if the port got bit 20, the mask must be the old one with
    // 0x00100000 added.
    EXPECT_EQ(SignalsAllocated(), before | (1u << port->mp_SigBit));
    EXPECT_TRUE(exec::IsListEmpty(&port->mp_MsgList));

    Message message{};
    exec::PutMsg(port, &message);
    // WaitPort hands back the message but leaves it queued, which is why GetMsg still finds the
    // same one.
    EXPECT_EQ(exec::WaitPort(port), &message) << "the port signals its task";
    EXPECT_EQ(exec::GetMsg(port), &message);

    exec::FreeSysObject(ASOT_PORT, port);
    EXPECT_EQ(SignalsAllocated(), before);
}

TEST_F(SysObjects, APortWithAGivenSignalOrNoneAllocatesNothing) {
    const ULONG before = SignalsAllocated();
    // As the player registry asks for its reply port: signal 1, PA_IGNORE.
    auto* given = Alloc<MsgPort>(ASOT_PORT, {{ASOPORT_Signal, 1}, {ASOPORT_Action, PA_IGNORE}});
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->mp_SigBit, 1);
    EXPECT_EQ(given->mp_Flags, PA_IGNORE);
    Task* signalled = given->mp_SigTask;
    EXPECT_EQ(signalled, exec::FindTask(nullptr));

    // With no signal allocated and none given, the port has no task to signal either.
    auto* silent = Alloc<MsgPort>(ASOT_PORT, {{ASOPORT_AllocSig, FALSE}});
    ASSERT_NE(silent, nullptr);
    signalled = silent->mp_SigTask;
    EXPECT_EQ(signalled, nullptr);
    EXPECT_EQ(SignalsAllocated(), before);

    exec::FreeSysObject(ASOT_PORT, given);
    exec::FreeSysObject(ASOT_PORT, silent);
    // Freeing must tell a signal the port allocated from one it was handed: bit 1 was the caller's
    // choice and has to stay allocated.
    EXPECT_EQ(SignalsAllocated(), before) << "a signal the port did not allocate stays";
}

TEST_F(SysObjects, APortFailsWhenTheTaskHasNoFreeSignal) {
    std::vector<BYTE> taken;
    // Takes every free signal of the task, until AllocSignal answers -1.
    for (BYTE bit; (bit = exec::AllocSignal(-1)) != -1;) taken.push_back(bit);
    // Without tags a port wants a fresh signal. As there is none, the result is null, and the
    // teardown check shows that no half-made port stays in memory.
    EXPECT_EQ(exec::AllocSysObject(ASOT_PORT, nullptr), nullptr);
    // The signals belong to the thread that runs the tests, so keeping them would starve later
    // tests.
    for (BYTE bit : taken) exec::FreeSignal(bit);
}

TEST_F(SysObjects, AMessageHasItsSizeAndReplyPort) {
    constexpr ULONG kSize = sizeof(Message) + 16;  // a message with a body
    MsgPort replyPort{};
    auto* message = Alloc<Message>(ASOT_MESSAGE, {{ASOMSG_Size, kSize}, {ASOMSG_ReplyPort, TagData(&replyPort)}});
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->mn_Length, kSize);
    MsgPort* reply = message->mn_ReplyPort;
    EXPECT_EQ(reply, &replyPort);
    EXPECT_TRUE(IsCleared(message, sizeof(Message), kSize));
    exec::FreeSysObject(ASOT_MESSAGE, message);
}

TEST_F(SysObjects, AnIORequestIsClearedAndKnowsItsReplyPort) {
    MsgPort replyPort{};
    constexpr ULONG kSize = sizeof(IOStdReq) + 32;  // as an audio request is
    auto* request = Alloc<IORequest>(ASOT_IOREQUEST, {{ASOIOR_Size, kSize}, {ASOIOR_ReplyPort, TagData(&replyPort)}});
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->io_Message.mn_Length, kSize);
    MsgPort* reply = request->io_Message.mn_ReplyPort;
    EXPECT_EQ(reply, &replyPort);
    // The range covers the device, unit and command fields as well as the 32 bytes beyond the
    // standard request.
    EXPECT_TRUE(IsCleared(request, sizeof(Message), kSize));
    exec::FreeSysObject(ASOT_IOREQUEST, request);
}

TEST_F(SysObjects, ADuplicateCopiesAnOpenedRequestWithItsOwnReplyPort) {
    MsgPort callerPort{}, ownPort{};
    Device device{};
    Unit unit{};
    IOStdReq original{};
    original.io_Message.mn_ReplyPort = &callerPort;
    original.io_Message.mn_Length = sizeof(IOStdReq);
    original.io_Message.mn_Node.ln_Type = NT_REPLYMSG;
    original.io_Device = &device;
    original.io_Unit = &unit;
    original.io_Command = CMD_READ;
    // The values are non-zero so that a merely cleared record could not pass for a copy.
    original.io_Flags = 0x40;
    original.io_Length = 2352;

    auto* copy = Alloc<IOStdReq>(ASOT_IOREQUEST, {{ASOIOR_Duplicate, TagData(&original)},
                                                  {ASOIOR_Size, sizeof(IOStdReq)},
                                                  {ASOIOR_ReplyPort, TagData(&ownPort)}});
    ASSERT_NE(copy, nullptr);
    Device* copiedDevice = copy->io_Device;
    Unit* copiedUnit = copy->io_Unit;
    MsgPort* reply = copy->io_Message.mn_ReplyPort;
    EXPECT_EQ(copiedDevice, &device);
    EXPECT_EQ(copiedUnit, &unit);
    EXPECT_EQ(reply, &ownPort);
    EXPECT_EQ(copy->io_Command, CMD_READ);
    EXPECT_EQ(copy->io_Flags, 0x40);
    EXPECT_EQ(copy->io_Length, 2352u);
    EXPECT_EQ(copy->io_Message.mn_Length, sizeof(IOStdReq));

    // Without ASOIOR_ReplyPort the original's port is kept, and the size is
    // the original's.
    auto* second = Alloc<IOStdReq>(ASOT_IOREQUEST, {{ASOIOR_Duplicate, TagData(copy)}});
    ASSERT_NE(second, nullptr);
    reply = second->io_Message.mn_ReplyPort;
    EXPECT_EQ(reply, &ownPort);
    EXPECT_EQ(second->io_Message.mn_Length, sizeof(IOStdReq));
    copiedUnit = second->io_Unit;
    EXPECT_EQ(copiedUnit, &unit);

    exec::FreeSysObject(ASOT_IOREQUEST, second);
    exec::FreeSysObject(ASOT_IOREQUEST, copy);
}

// A program asks for its duplicate with the size the record has on the
// 32-bit system (48) and writes every field of it; on a wider host the copy
// is still the whole record (AddressSanitizer sees any write past it). The
// same size is what a program's own copy of the request takes.
TEST_F(SysObjects, ADuplicateAskedShorterThanItsOriginalIsAsLongAsTheOriginal) {
    MsgPort ownPort{};
    Device device{};
    Unit unit{};
    auto* original = Alloc<IOStdReq>(ASOT_IOREQUEST, {{ASOIOR_Size, sizeof(IOStdReq)}});
    ASSERT_NE(original, nullptr);
    original->io_Device = &device;
    original->io_Unit = &unit;
    original->io_Offset = 0x1234;
    IOStdReq unsized{};  // a request that does not say its length counts as an IOStdReq
    unsized.io_Device = &device;
    unsized.io_Offset = 0x1234;

    // One source has its length recorded by the allocator, the other has a length of zero; both
    // must yield a whole record.
    for (IOStdReq* from : {original, &unsized}) {
        auto* copy = Alloc<IOStdReq>(
            ASOT_IOREQUEST,
            {{ASOIOR_Duplicate, TagData(from)}, {ASOIOR_Size, 48}, {ASOIOR_ReplyPort, TagData(&ownPort)}});
        ASSERT_NE(copy, nullptr);
        // The larger of the asked size and the original's counts: where the record is longer than
        // 48 bytes, taking the tag at its word would cut off the last fields.
        EXPECT_GE(copy->io_Message.mn_Length, sizeof(IOStdReq));
        EXPECT_EQ(copy->io_Offset, 0x1234u) << "the last field is copied too";
        copy->io_Actual = 1;
        copy->io_Length = 2;
        copy->io_Data = copy;
        copy->io_Offset = 3;
        exec::FreeSysObject(ASOT_IOREQUEST, copy);
    }

    IOStdReq own{};
    exec::CopyMem(original, &own, IOSTDREQ_COPY_SIZE);
    Device* copiedDevice = own.io_Device;
    EXPECT_EQ(copiedDevice, &device);
    EXPECT_EQ(own.io_Offset, 0x1234u);
    // Reads as an implication: on a 32-bit host the copy size must be 48, while on other hosts
    // this line passes whatever it is.
    EXPECT_TRUE(!kThirtyTwoBitHost || IOSTDREQ_COPY_SIZE == 48);
    exec::FreeSysObject(ASOT_IOREQUEST, original);
}

TEST_F(SysObjects, ASemaphoreIsReadyForUse) {
    auto* semaphore = Alloc<SignalSemaphore>(ASOT_SEMAPHORE, {});
    ASSERT_NE(semaphore, nullptr);
    // No InitSemaphore call comes before this, so the allocation itself must have prepared the
    // record.
    EXPECT_TRUE(exec::AttemptSemaphore(semaphore));
    exec::ReleaseSemaphore(semaphore);
    exec::ObtainSemaphoreShared(semaphore);
    exec::ReleaseSemaphore(semaphore);
    exec::FreeSysObject(ASOT_SEMAPHORE, semaphore);
}

TEST_F(SysObjects, ListsComeEmptyInBothSizes) {
    auto* minimal = Alloc<MinList>(ASOT_LIST, {{ASOLIST_Min, TRUE}});
    auto* full = Alloc<List>(ASOT_LIST, {{ASOLIST_Type, NT_MESSAGE}});
    ASSERT_NE(minimal, nullptr);
    ASSERT_NE(full, nullptr);
    // An empty exec list points into itself: the head at the tail field, the tail predecessor at
    // the head field, with null between them. A walk from the head therefore meets the null at
    // once and stops.
    EXPECT_EQ(minimal->mlh_Head, reinterpret_cast<MinNode*>(&minimal->mlh_Tail));
    EXPECT_EQ(minimal->mlh_Tail, nullptr);
    EXPECT_EQ(minimal->mlh_TailPred, reinterpret_cast<MinNode*>(&minimal->mlh_Head));
    EXPECT_TRUE(exec::IsListEmpty(full));
    EXPECT_EQ(full->lh_Type, NT_MESSAGE);
    exec::FreeSysObject(ASOT_LIST, minimal);
    exec::FreeSysObject(ASOT_LIST, full);
}

TEST_F(SysObjects, NodesHaveTheirSizeAndAttributes) {
    constexpr ULONG kRecordSize = 60;
    auto* record = Alloc<UBYTE>(ASOT_NODE, {{ASONODE_Min, TRUE}, {ASONODE_Size, kRecordSize}});
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(IsCleared(record, 0, kRecordSize));
    // The record is freed after this, so freeing cannot depend on anything stored in these 60
    // bytes.
    std::memset(record, 0xFF, kRecordSize);  // all of it is the caller's

    // The node keeps this pointer and not a copy of the text, so the array has to outlive the
    // node.
    static char name[] = "named";
    // Tag data is unsigned, so the priority travels as a byte: -5 masked with 0xFF is 0xFB, which
    // reads as -5 again in the signed field.
    auto* node = Alloc<Node>(
        ASOT_NODE, {{ASONODE_Type, NT_MESSAGE}, {ASONODE_Pri, ULONG(-5) & 0xFF}, {ASONODE_Name, TagData(name)}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ln_Type, NT_MESSAGE);
    EXPECT_EQ(node->ln_Pri, -5);
    EXPECT_EQ(node->ln_Name, name);
    exec::FreeSysObject(ASOT_NODE, record);
    exec::FreeSysObject(ASOT_NODE, node);
}

TEST_F(SysObjects, AMutexLocksRecursively) {
    auto* mutex = static_cast<Mutex*>(exec::AllocSysObject(ASOT_MUTEX, nullptr));
    ASSERT_NE(mutex, nullptr);
    exec::MutexObtain(mutex);
    EXPECT_TRUE(exec::MutexAttempt(mutex));
    // Obtain and attempt made two holds, so two releases are needed before the mutex is freed.
    exec::MutexRelease(mutex);
    exec::MutexRelease(mutex);
    exec::FreeSysObject(ASOT_MUTEX, mutex);
}

TEST_F(SysObjects, NullIsFreedWithoutEffectAndFailuresGiveNull) {
    for (ULONG type : {ASOT_PORT, ASOT_MESSAGE, ASOT_IOREQUEST, ASOT_SEMAPHORE, ASOT_LIST, ASOT_NODE, ASOT_MUTEX}) {
        exec::FreeSysObject(type, nullptr);
        // Makes the next allocation fail, and is armed again for each type. Along with the null
        // result, teardown checks that the failed attempts left no memory behind.
        exec::faults::FailAllocation(1);
        EXPECT_EQ(exec::AllocSysObject(type, nullptr), nullptr) << type;
    }
    EXPECT_EQ(exec::AllocSysObject(ASOT_HOOK, nullptr), nullptr) << "unsupported type";
}

using SysObjectsDeathTest = SysObjects;

// The statement runs in a child process, so the message allocated there does not count against
// this process's baseline. The child must both die and print the quoted text.
TEST_F(SysObjectsDeathTest, FreeingAsAnotherTypeIsFatal) {
    EXPECT_DEATH(exec::FreeSysObject(ASOT_PORT, exec::AllocSysObject(ASOT_MESSAGE, nullptr)),
                 "not made by AllocSysObject");
}

}  // namespace
