// Many tasks call all thirteen functions with random arguments (tracks and
// frames outside the disc, extreme jumps, odd volumes, requests without a
// device) on three drives of different discs, while a watcher checks through
// the functions that every drive's position lies on its disc and a look at
// the registry that no drive has two players. At the end every drive stops,
// plays no more, keeps a volume as written, and the library leaves the
// system when closed.
//   TUNAVOX_STRESS_SEED   the run's seed (every task's seed derives from it)
//   TUNAVOX_STRESS_CALLS  calls per task (default 1200)
//   TUNAVOX_STRESS_TASKS  calling tasks (default 12)
#include "api/ApiFixture.h"
#include "api/RandomCalls.h"
#include "platform/Platform.h"
#include "player/Player.h"
#include "support/LibraryBase.h"
#include "support/PlayerProcessCount.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace apitest {
namespace {

using stress::DiscLayout;
using stress::RandomCaller;

constexpr ULONG kDrives = 3;
constexpr ULONG kEjectUnit = kDrives;  // no disc, so ejecting leaves the others theirs

std::uint64_t Setting(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 0) : fallback;
}

// Three shapes: tracks from 0 on; a first track after a pregap; many short
// tracks of unequal length.
std::vector<discmaker::DiscRecipe> Discs() {
    return {AudioDisc({75, 75, 75}), AudioDisc({60, 150, 40}, 150), AudioDisc({30, 45, 20, 75, 10, 50})};
}

DiscLayout LayoutOf(const discmaker::MadeDisc& made) {
    DiscLayout layout;
    for (const auto& track : made.tracks) layout.starts.push_back(track.start);
    layout.starts.push_back(made.leadOut);
    return layout;
}

class StressCalls : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        const auto discs = Discs();
        for (ULONG unit = 0; unit < kDrives; ++unit) layouts_.push_back(LayoutOf(Insert(unit, discs[unit])));
        AddEmptyUnit(kEjectUnit);
        for (ULONG unit = 0; unit < kDrives; ++unit) OpenDrive(unit);
    }

    // Thread-safe failure with the run's seed, so the run can be repeated.
    stress::Report Reporter() {
        return [this](const std::string& fault) {
            std::lock_guard lock(failures_);
            ADD_FAILURE() << fault << " (repeat with TUNAVOX_STRESS_SEED=" << seed_ << ")";
        };
    }

    // The registry under the shared hold: the most players of one drive,
    // the players in all, and those of no drive with a disc (the empty
    // drive and a request without a device never get one).
    struct Registry {
        std::size_t most = 0, all = 0, strangers = 0;
    };
    Registry Players() {
        TunavoxBase* base = TunavoxBaseOf(library_.Base());
        std::map<std::pair<Device*, Unit*>, std::size_t> players;
        for (ULONG unit = 0; unit < kDrives; ++unit) {
            const IOStdReq* request = requests_[unit]->Std();
            players[{request->io_Device, request->io_Unit}] = 0;
        }
        Registry registry;
        platform::ObtainSemaphoreShared(base, base->PlayerSemaphore);
        for (MinNode* node = platform::GetHead(base, base->PlayerList); node; node = platform::GetSucc(base, node)) {
            const auto* player = reinterpret_cast<const Player*>(node);
            if (!players.contains({player->Device, player->Unit})) ++registry.strangers;
            registry.most = std::max(registry.most, ++players[{player->Device, player->Unit}]);
            ++registry.all;
        }
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
        return registry;
    }

    ULONG ProcessCount() { return PlayerProcessCount(TunavoxBaseOf(library_.Base())); }

    std::uint64_t seed_ = Setting("TUNAVOX_STRESS_SEED", 20261216);
    std::vector<DiscLayout> layouts_;
    std::mutex failures_;
};

TEST_F(StressCalls, RandomCallsOnThreeDrivesKeepEveryAnswerAndPlayerInBounds) {
    const auto tasks = unsigned(Setting("TUNAVOX_STRESS_TASKS", 12));
    const auto callsPerTask = Setting("TUNAVOX_STRESS_CALLS", 1200);
    std::cout << "stress: " << tasks << " tasks x " << callsPerTask << " calls on " << kDrives
              << " drives, TUNAVOX_STRESS_SEED=" << seed_ << "\n";
    const stress::Report report = Reporter();

    std::atomic<unsigned> running{tasks};
    std::vector<std::thread> callers;
    for (unsigned task = 0; task < tasks; ++task) {
        callers.emplace_back([&, task] {
            // Each task brings its own requests; several tasks share a drive.
            const ULONG unit = task % kDrives;
            drivetest::DeviceRequest request, eject;
            IOStdReq unopened{};
            EXPECT_EQ(request.Open(drive::DriveImage::kName, unit), 0);
            EXPECT_EQ(eject.Open(drive::DriveImage::kName, kEjectUnit), 0);
            RandomCaller caller(Door(), {request.Std(), &layouts_[unit], eject.Std(), &unopened},
                                stress::TaskSeed(seed_, task), "task " + std::to_string(task), report);
            for (std::uint64_t call = 0; call < callsPerTask; ++call) caller.CallOnce();
            --running;
        });
    }
    // Asks every drive for its state for as long as the tasks call.
    std::atomic<std::size_t> watches{0};
    std::thread watcher([&] {
        std::vector<std::unique_ptr<drivetest::DeviceRequest>> requests;
        for (ULONG unit = 0; unit < kDrives; ++unit) {
            requests.push_back(std::make_unique<drivetest::DeviceRequest>());
            EXPECT_EQ(requests.back()->Open(drive::DriveImage::kName, unit), 0);
        }
        while (running != 0) {
            for (ULONG unit = 0; unit < kDrives; ++unit) {
                RandomCaller::CheckStatus(Door(), requests[unit]->Std(), layouts_[unit], [&](const std::string& f) {
                    report("watcher, drive " + std::to_string(unit) + ": " + f);
                });
            }
            ++watches;
        }
    });
    // Looks at the registry for as long as the tasks call.
    std::size_t looks = 0;
    while (running != 0) {
        const Registry registry = Players();
        EXPECT_LE(registry.most, 1u);
        EXPECT_LE(registry.all, kDrives);
        EXPECT_EQ(registry.strangers, 0u);
        EXPECT_LE(ProcessCount(), kDrives);
        ++looks;
        std::this_thread::yield();
    }
    for (std::thread& caller : callers) caller.join();
    watcher.join();
    EXPECT_GT(looks, 0u);
    EXPECT_GT(watches, 0u);
    EXPECT_LE(Players().most, 1u);

    // A volume reads back as written, and a stopped drive plays no more.
    for (ULONG unit = 0; unit < kDrives; ++unit) {
        IOStdReq* request = requests_[unit]->Std();
        SCOPED_TRACE("drive " + std::to_string(unit));
        ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), 0);
        tunavox::VolumeRecord written{UBYTE(17 + unit), UBYTE(200 - unit), 9, 9}, read{};
        EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&written, request), 0);
        EXPECT_EQ(Door().Call<Slot::CDGetVolume>(&read, request), 0);
        EXPECT_EQ(read.RightVolume, written.RightVolume);
        EXPECT_EQ(read.LeftVolume, written.LeftVolume);
        EXPECT_EQ(read.Volume2 | read.Volume3, 0);
        EXPECT_EQ(Door().Call<Slot::CDStop>(request), 0);
        EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    }
    // MorphOS: CDStop has ended every player. AmigaOS 4: the players stay,
    // one a drive, until the expunge ends them.
    const Registry registry = Players();
    EXPECT_EQ(registry.all, kOs4 ? kDrives : 0u);
    EXPECT_LE(registry.most, 1u);
    EXPECT_EQ(ProcessCount(), 0u);
    EXPECT_TRUE(library_.Close()) << "the library stayed in the system after its last close";
}

}  // namespace
}  // namespace apitest
