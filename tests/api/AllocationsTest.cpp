// Nothing is allocated on the drive-access path: CDReadTOC and CDInfo
// allocate nothing on the caller's task, nor does the player process while
// it streams (blocks read ahead, chunks converted and queued). What the
// stand-in's devices allocate while their own code runs on those tasks (the
// drive queuing a request, ahi.device keeping a chunk) is the system's and
// is left out. This suite has a program-wide operator new of its own
// (support/AllocationCount.cpp), which is why it is a program of its own.
#include "api/ApiFixture.h"
#include "frame/base/BuildProfile.h"
#include "support/AllocationCount.h"
#include "system/exec/Emulation.h"

namespace apitest {
namespace {

using tunavox::test::TaskAllocations;

class Allocations : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        Insert(0, AudioDisc({600, 600}));
        request_ = OpenDrive(0);
    }

    IOStdReq* request_ = nullptr;
};

TEST_F(Allocations, NoneInDriveCallsOnTheCallersTask) {
    tunavox::TocRecord toc{};
    tunavox::DriveInfoRecord info{};
    // A program hands the library its records by 32-bit address; on a
    // 64-bit host the stand-in's emulation notes each 64 KiB page the first
    // time it gives one an address. That is the program's and the system's
    // doing, not the library's: it is done before the watch.
    for (const void* record :
         {static_cast<const void*>(&toc), static_cast<const void*>(&info), static_cast<const void*>(request_)}) {
        exec::GuestAddress(record);
    }
    TaskAllocations::Watch({exec::FindTask(nullptr)});
    EXPECT_EQ(Door().Call<Slot::CDReadTOC>(&toc, request_), 0);
    EXPECT_EQ(Door().Call<Slot::CDInfo>(&info, request_), 0);
    EXPECT_EQ(TaskAllocations::Stop(), 0u) << "first allocation:\n" << TaskAllocations::FirstStack();
    EXPECT_EQ(toc.TrackCount, 2);
}

// Chunks enough to use up the first block: the player takes the block read
// ahead and sends the next read while it is watched.
TEST_F(Allocations, NoneInThePlayerWhileItStreams) {
    constexpr std::size_t kChunksPerBlock = kProfile.readBlockFrames / kProfile.writeChunkFrames;
    audio_.Hold(0);
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 2, request_), 0);
    audio_.AwaitWrites(0, 2);  // streaming, and waiting for its older chunk
    Task* player = exec::FindTask(kPlayerProcessName.data());
    ASSERT_NE(player, nullptr);

    TaskAllocations::Watch({player});
    audio_.Allow(long(kChunksPerBlock + 2));
    audio_.AwaitWrites(0, kChunksPerBlock + 4);  // and waiting again
    EXPECT_EQ(TaskAllocations::Stop(), 0u) << "first allocation:\n" << TaskAllocations::FirstStack();
}

}  // namespace
}  // namespace apitest
