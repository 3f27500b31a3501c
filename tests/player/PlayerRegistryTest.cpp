// The registry: one Player per drive, found by device and unit; a start-up
// that fails anywhere leaves nothing behind; KillPlayer returns only once
// the process has ended.
#include "player/PlayerFixture.h"
#include "player/TaggedDrive.h"

#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"
#include "support/PlayerProcessCount.h"
#include "system/exec/Memory.h"

namespace tunavox::test {
namespace {

// A MorphOS process counts itself in the base; the AmigaOS 4 base has no count.
constexpr ULONG kCounted = kProfile.platform == Platform::MorphOs ? 1 : 0;

// Opens a request on the tagged drive but starts no player, so each test decides when the first
// one is made. The base fixture's TearDown kills whatever players remain before drive_ and
// request_ are destroyed.
class Registry : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_EQ(request_.Open(drive::DriveScripted::kName, TaggedDrive::kUnit), 0);
    }
    IOStdReq* Request() { return request_.Std(); }

    ULONG ProcessCount() { return PlayerProcessCount(Base()); }
    // Looks the process up by the one name that players share, so it tells whether some player
    // process lives, not which drive it serves.
    bool ProcessAlive() { return exec::FindTask(kPlayerProcessName.data()) != nullptr; }

    // What a failed start must leave exactly as it was.
    struct Snapshot {
        std::size_t players;
        ULONG processCount;
        std::uint64_t bytes;
        // Compares every field, so a single byte still allocated after a failed start makes two
        // snapshots differ.
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() { return {PlayerCount(), ProcessCount(), exec::BytesInUse()}; }

    TaggedDrive drive_;
    drivetest::DeviceRequest request_;
};

TEST_F(Registry, OneDriveOnePlayerFoundByDeviceAndUnit) {
    platform::ObtainSemaphoreShared(Base(), Base()->PlayerSemaphore);
    EXPECT_EQ(FindPlayer(Base(), Request()), nullptr);
    platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);

    Player* player = Start(Request());
    ASSERT_NE(player, nullptr);
    // A separate request on the same unit: finding the first player through it shows that the
    // match does not rest on the request's address.
    drivetest::DeviceRequest sameDrive;
    ASSERT_EQ(sameDrive.Open(drive::DriveScripted::kName, TaggedDrive::kUnit), 0);
    drivetest::DeviceRequest otherUnit;
    ASSERT_EQ(otherUnit.Open(drive::DriveScripted::kName, TaggedDrive::kUnit + 1), 0);

    EXPECT_EQ(Start(sameDrive.Std()), player);
    EXPECT_EQ(PlayerCount(), 1u);
    EXPECT_EQ(audio_.Openings(), 1u) << "one process, one opening of ahi.device";
    platform::ObtainSemaphoreShared(Base(), Base()->PlayerSemaphore);
    EXPECT_EQ(FindPlayer(Base(), otherUnit.Std()), nullptr);
    platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);
    EXPECT_EQ(player->Volume.RightVolume, 255);
    EXPECT_EQ(player->Volume.LeftVolume, 255);
    EXPECT_EQ(player->Volume.Volume2, 0);
    EXPECT_EQ(player->Volume.Volume3, 0);
    EXPECT_EQ(ProcessCount(), kCounted);
}

TEST_F(Registry, PlayersAreListedInOrderOfCreation) {
    drivetest::DeviceRequest second;
    ASSERT_EQ(second.Open(drive::DriveScripted::kName, TaggedDrive::kUnit + 1), 0);
    Player* first = Start(Request());
    Player* next = Start(second.Std());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(platform::GetHead(Base(), Base()->PlayerList), &first->Node);
    EXPECT_EQ(platform::GetSucc(Base(), &first->Node), &next->Node);
    // Two on MorphOS, zero on AmigaOS 4, where kCounted is 0.
    EXPECT_EQ(ProcessCount(), 2 * kCounted);
    // Killing the head rather than the tail shows that the list stays linked: the second player
    // must move up to the head.
    Kill(Request());
    EXPECT_EQ(platform::GetHead(Base(), Base()->PlayerList), &next->Node);
    EXPECT_EQ(ProcessCount(), kCounted);
}

TEST_F(Registry, KillPlayerReturnsOnlyOnceTheProcessHasEnded) {
    ASSERT_NE(Start(Request()), nullptr);
    EXPECT_TRUE(ProcessAlive());
    Kill(Request());
    // Nothing waits between Kill and this check, so a KillPlayer that returned early could be
    // caught with its process still listed.
    EXPECT_FALSE(ProcessAlive());
    EXPECT_EQ(PlayerCount(), 0u);
    EXPECT_EQ(ProcessCount(), 0u);
    EXPECT_FALSE(audio_.Opening(0).capture.IsOpen());
}

TEST_F(Registry, AudioDeviceThatRefusesLeavesNothingBehind) {
    const Snapshot before = Take();
    // The fault stays armed until TearDown resets it.
    exec::faults::FailOpenDevice("ahi.device");
    EXPECT_EQ(Start(Request()), nullptr);
    EXPECT_FALSE(ProcessAlive());
    EXPECT_EQ(Take(), before);
}

TEST_F(Registry, ProcessThatCannotBeCreatedLeavesNothingBehind) {
    const Snapshot before = Take();
    exec::faults::FailProcessCreation(true);
    EXPECT_EQ(Start(Request()), nullptr);
    EXPECT_EQ(Take(), before);
}

// Every allocation of NewPlayer and of the process's start-up fails in turn.
TEST_F(Registry, EachAllocationOfTheStartFailingLeavesNothingBehind) {
    const Snapshot before = Take();
    // Round n makes the n-th allocation fail. If a start needed five, rounds 1 to 5 would fail and
    // round 6 would succeed with its fault unused, which ends the loop.
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Bounds the loop at 39 rounds, in case no start ever succeeds.
        ASSERT_LT(n, 40u);
        exec::faults::FailAllocation(n);
        Player* player = Start(Request());
        // Must be read before Reset, which clears the pending fault. A fault no longer pending was
        // used up by this start.
        const bool failed = !exec::faults::AllocationFailurePending();
        exec::faults::Reset();
        if (!failed) {
            EXPECT_NE(player, nullptr);
            // The player made in this last round is left for TearDown to kill.
            break;
        }
        EXPECT_EQ(player, nullptr);
        EXPECT_FALSE(ProcessAlive());
        // Each round is held against the same first snapshot, so small leaks cannot add up
        // unnoticed.
        EXPECT_EQ(Take(), before);
    }
}

}  // namespace
}  // namespace tunavox::test
