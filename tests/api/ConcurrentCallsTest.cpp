// Many tasks call all thirteen functions on three drives at once, for a
// fixed number of calls each: every result is one the functions may give,
// and no drive ever has two players. On MorphOS CDStop ends players while
// CDPlay starts them.
#include "api/ApiFixture.h"
#include "platform/Platform.h"
#include "player/Player.h"
#include "support/LibraryBase.h"

#include <map>
#include <set>
#include <thread>

namespace apitest {
namespace {

using tunavox::Slot;

constexpr ULONG kDrives = 3;
constexpr ULONG kEjectUnit = kDrives;  // an empty drive, so ejecting leaves the others their discs
constexpr unsigned kTasks = 6;
constexpr unsigned kCallsPerTask = 120;
constexpr ULONG kTrackFrames = 75;  // three tracks: 0, 75, 150, lead-out 225
constexpr ULONG kLeadOut = 3 * kTrackFrames;

// A small deterministic generator per task.
class Numbers {
public:
    explicit Numbers(unsigned seed) : state_(seed * 2654435761u + 1) {}
    ULONG Below(ULONG bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    ULONG state_;
};

class ConcurrentCalls : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        for (ULONG unit = 0; unit < kDrives; ++unit) {
            Insert(unit, AudioDisc({kTrackFrames, kTrackFrames, kTrackFrames}));
        }
        AddEmptyUnit(kEjectUnit);
        // For the players' ending at the end.
        for (ULONG unit = 0; unit < kDrives; ++unit) OpenDrive(unit);
    }

    // One call of the slot with arguments from the generator; false with a
    // message when its result is not one the function may give.
    void CallOnce(Slot slot, IOStdReq* request, IOStdReq* ejectRequest, Numbers& numbers) {
        const LibraryDoor& door = Door();
        switch (slot) {
        // An empty drive opens its tray as a loaded one does: the device
        // carries the command out.
        case Slot::CDEject: ExpectOneOf(door.Call<Slot::CDEject>(ejectRequest), {0}, slot); break;
        case Slot::CDPlay:
            ExpectOneOf(door.Call<Slot::CDPlay>(UBYTE(numbers.Below(5)), UBYTE(numbers.Below(5)), request), {0, -5, -1},
                        slot);
            break;
        case Slot::CDPlayAddr:
            ExpectOneOf(door.Call<Slot::CDPlayAddr>(numbers.Below(kLeadOut + 5), numbers.Below(kLeadOut + 5), request),
                        {0, -5, -1}, slot);
            break;
        case Slot::CDStop: ExpectOneOf(door.Call<Slot::CDStop>(request), {0}, slot); break;
        case Slot::CDResume: ExpectOneOf(door.Call<Slot::CDResume>(BOOL(numbers.Below(2)), request), {0}, slot); break;
        case Slot::CDJump:
            ExpectOneOf(door.Call<Slot::CDJump>(LONG(numbers.Below(200)) - 100, request), {0}, slot);
            break;
        case Slot::CDActive: ExpectOneOf(door.Call<Slot::CDActive>(request), {0, 1}, slot); break;
        case Slot::CDCurrentTitle: EXPECT_LE(door.Call<Slot::CDCurrentTitle>(request), 3u); break;
        case Slot::CDTitleTime: CheckTitleTime(request); break;
        case Slot::CDGetVolume: {
            tunavox::VolumeRecord volume{};
            ExpectOneOf(door.Call<Slot::CDGetVolume>(&volume, request), {0}, slot);
            EXPECT_EQ(volume.Volume2 | volume.Volume3, 0);
            break;
        }
        case Slot::CDSetVolume: {
            tunavox::VolumeRecord volume{UBYTE(numbers.Below(256)), UBYTE(numbers.Below(256)), 1, 1};
            ExpectOneOf(door.Call<Slot::CDSetVolume>(&volume, request), {0, -1}, slot);
            break;
        }
        case Slot::CDReadTOC: {
            tunavox::TocRecord toc{};
            ExpectOneOf(door.Call<Slot::CDReadTOC>(&toc, request), {0}, slot);
            EXPECT_EQ(ULONG(toc.TrackCount), 3u);
            break;
        }
        case Slot::CDInfo: {
            tunavox::DriveInfoRecord info{};
            ExpectOneOf(door.Call<Slot::CDInfo>(&info, request), {0}, slot);
            break;
        }
        }
    }

    static void ExpectOneOf(LONG result, std::set<LONG> allowed, Slot slot) {
        EXPECT_TRUE(allowed.count(result)) << tunavox::Describe(slot).name << " gave " << result;
    }

    void CheckTitleTime(IOStdReq* request) {
        tunavox::TitleTimeRecord times{};
        EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&times, request), 0);
        EXPECT_EQ(ULONG(times.TrackPosition) + times.TrackRemaining, ULONG(times.TrackLength));
        EXPECT_TRUE(times.TrackLength == 0 || times.TrackLength == kTrackFrames) << ULONG(times.TrackLength);
        EXPECT_EQ(ULONG(times.DiscPosition) + times.DiscRemaining, kLeadOut);
        EXPECT_EQ(ULONG(times.DiscLength), kLeadOut);
    }

    // The players by drive, under the shared hold; the largest count.
    std::size_t MostPlayersOfOneDrive() {
        TunavoxBase* base = TunavoxBaseOf(library_.Base());
        std::map<std::pair<Device*, Unit*>, std::size_t> players;
        std::size_t most = 0;
        platform::ObtainSemaphoreShared(base, base->PlayerSemaphore);
        for (MinNode* node = platform::GetHead(base, base->PlayerList); node; node = platform::GetSucc(base, node)) {
            const auto* player = reinterpret_cast<const Player*>(node);
            most = std::max(most, ++players[{player->Device, player->Unit}]);
        }
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
        return most;
    }
};

TEST_F(ConcurrentCalls, ManyTasksAllFunctionsThreeDrives) {
    std::atomic<unsigned> running{kTasks};
    std::vector<std::thread> tasks;
    for (unsigned task = 0; task < kTasks; ++task) {
        tasks.emplace_back([&, task] {
            // Each task brings its own requests, two tasks to a drive.
            drivetest::DeviceRequest request;
            drivetest::DeviceRequest ejectRequest;
            EXPECT_EQ(request.Open(drive::DriveImage::kName, task % kDrives), 0);
            EXPECT_EQ(ejectRequest.Open(drive::DriveImage::kName, kEjectUnit), 0);
            Numbers numbers(task);
            for (unsigned call = 0; call < kCallsPerTask; ++call) {
                const Slot slot = tunavox::kFunctions[numbers.Below(tunavox::kFunctionCount)].slot;
                CallOnce(slot, request.Std(), ejectRequest.Std(), numbers);
            }
            --running;
        });
    }
    // Looks at the registry for as long as the tasks call.
    std::size_t looks = 0;
    while (running != 0) {
        EXPECT_LE(MostPlayersOfOneDrive(), 1u);
        ++looks;
        std::this_thread::yield();
    }
    for (std::thread& task : tasks) task.join();
    EXPECT_LE(MostPlayersOfOneDrive(), 1u);
    EXPECT_GT(looks, 0u);
}

}  // namespace
}  // namespace apitest
