// Every door of the build reaches every function by its slot: the AmigaOS 4
// main interface and 68k jump table, the MorphOS function table. One table
// of calls, with arguments given as the 68k registers carry them, runs
// through each door against an image drive and the capture audio device.
#include "api/ApiFixture.h"
#include "system/exec/JumpTable.h"
#include "tunavox/Functions.h"
#include "tunavox/Interface.h"

#include <algorithm>
#include <functional>
#include <set>

namespace apitest {
namespace {

using tunavox::Slot;
using tunavox::TunavoxIFace;

enum class Door { Os4MainInterface, Os4JumpTable, MorphOsFunctionTable };

const char* Name(Door door) {
    switch (door) {
    case Door::Os4MainInterface: return "Os4MainInterface";
    case Door::Os4JumpTable: return "Os4JumpTable";
    case Door::MorphOsFunctionTable: return "MorphOsFunctionTable";
    }
    return "";
}

// The records a call's A0 may point at.
enum class Points { Nothing, Toc, Info, Times, Volume };

// Eight audio tracks of 300 frames: track t starts at 300 * (t - 1), the
// lead-out is at 2400.
constexpr ULONG kTrackFrames = 300;
constexpr ULONG TrackStart(ULONG track) { return kTrackFrames * (track - 1); }

// Public, for the steps' checks.
class Doors : public ApiFixture, public ::testing::WithParamInterface<Door> {
public:
    using ApiFixture::Door;

    void SetUp() override {
        ApiFixture::SetUp();
        Insert(0, AudioDisc(std::vector<std::uint32_t>(8, kTrackFrames)));
        request_ = OpenDrive(0);
        main_ = reinterpret_cast<TunavoxIFace*>(exec::GetInterface(Base(), "main", 1, nullptr));
        // Players stay in their wait for the older chunk until a call lets
        // one more chunk finish.
        audio_.Hold(0);
    }
    void TearDown() override {
        exec::DropInterface(reinterpret_cast<Interface*>(main_));
        ApiFixture::TearDown();
    }

    ULONG Address(Points points) {
        switch (points) {
        case Points::Nothing: return 0;
        case Points::Toc: return exec::GuestAddress(&toc_);
        case Points::Info: return exec::GuestAddress(&info_);
        case Points::Times: return exec::GuestAddress(&times_);
        case Points::Volume: return exec::GuestAddress(&volume_);
        }
        return 0;
    }

    // What D0 holds after the call: through the 68k tables the register
    // itself, through the main interface the declared result as a 68k
    // caller would see it.
    ULONG Call(Slot slot, ULONG a0, ULONG a1) {
        if (GetParam() == Door::Os4MainInterface) {
            return tunavox::Widened(tunavox::Describe(slot).result, CallMethod(slot, a0, a1));
        }
        EmulHandle registers{};
        registers.An[0] = a0;
        registers.An[1] = a1;
        registers.An[5] = exec::GuestAddress(request_);
        return exec::Call68kVector(Base(), tunavox::VectorOffset(slot), registers);
    }

    // The method of the slot, with the arguments the registers carry in the
    // C types the interface declares.
    std::int64_t CallMethod(Slot slot, ULONG a0, ULONG a1) {
        TunavoxIFace* m = main_;
        IOStdReq* r = request_;
        const auto record = [a0] { return exec::HostAddress(a0); };
        switch (slot) {
        case Slot::CDEject: return m->CDEject(m, r);
        case Slot::CDPlay: return m->CDPlay(m, UBYTE(a0), UBYTE(a1), r);
        case Slot::CDResume: return m->CDResume(m, BOOL(a0), r);
        case Slot::CDStop: return m->CDStop(m, r);
        case Slot::CDJump: return m->CDJump(m, LONG(a0), r);
        case Slot::CDActive: return m->CDActive(m, r);
        case Slot::CDCurrentTitle: return m->CDCurrentTitle(m, r);
        case Slot::CDTitleTime: return m->CDTitleTime(m, static_cast<tunavox::TitleTimeRecord*>(record()), r);
        case Slot::CDGetVolume: return m->CDGetVolume(m, static_cast<tunavox::VolumeRecord*>(record()), r);
        case Slot::CDSetVolume: return m->CDSetVolume(m, static_cast<tunavox::VolumeRecord*>(record()), r);
        case Slot::CDReadTOC: return m->CDReadTOC(m, static_cast<tunavox::TocRecord*>(record()), r);
        case Slot::CDInfo: return m->CDInfo(m, static_cast<tunavox::DriveInfoRecord*>(record()), r);
        case Slot::CDPlayAddr: return m->CDPlayAddr(m, a0, a1, r);
        }
        return 0;
    }

    ULONG Position() {
        tunavox::TitleTimeRecord times{};
        EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&times, request_), 0);
        return times.DiscPosition;
    }

    IOStdReq* request_ = nullptr;
    TunavoxIFace* main_ = nullptr;
    tunavox::TocRecord toc_{};
    tunavox::DriveInfoRecord info_{};
    tunavox::TitleTimeRecord times_{};
    tunavox::VolumeRecord volume_{};
    ULONG positionBefore_ = 0;
};

struct Step {
    const char* what;
    Slot slot;
    ULONG a0;
    ULONG a1;
    Points points;
    ULONG d0;
    bool reachesHeldPlayer;             // the call waits for a player held in its audio wait
    std::function<void(Doors&)> check;  // what else must hold afterwards
};

const tunavox::VolumeRecord kFullVolume{255, 255, 0, 0};
bool operator==(const tunavox::VolumeRecord& a, const tunavox::VolumeRecord& b) {
    return a.RightVolume == b.RightVolume && a.LeftVolume == b.LeftVolume && a.Volume2 == b.Volume2 &&
           a.Volume3 == b.Volume3;
}

// The steps share one drive, in this order.
std::vector<Step> Steps() {
    return {
        {"the table of contents", Slot::CDReadTOC, 0, 0, Points::Toc, 0, false,
         [](Doors& t) {
             EXPECT_EQ(ULONG(t.toc_.TrackCount), 8u);
             EXPECT_EQ(ULONG(t.toc_.StartLBA[4]), TrackStart(5));
             EXPECT_EQ(ULONG(t.toc_.StartLBA[8]), TrackStart(9));
         }},
        {"the drive's identity", Slot::CDInfo, 0, 0, Points::Info, 0, false,
         [](Doors& t) { EXPECT_EQ(t.info_.DeviceType, 5); }},
        {"the volume of a drive without a player", Slot::CDGetVolume, 0, 0, Points::Volume, 0, false,
         [](Doors& t) { EXPECT_TRUE(t.volume_ == kFullVolume); }},
        {"setting it needs a player: -1", Slot::CDSetVolume, 0, 0, Points::Volume, 0xFFFFFFFF, false, nullptr},
        {"no player is active", Slot::CDActive, 0, 0, Points::Nothing, 0, false, nullptr},
        {"track 9 of 8: -5 as 0xFFFFFFFB", Slot::CDPlay, 0x109, 0x109, Points::Nothing, 0xFFFFFFFB, false, nullptr},
        {"A0 = 0x105, A1 = 0x207 plays tracks 5 to 7", Slot::CDPlay, 0x105, 0x207, Points::Nothing, 0, false, nullptr},
        {"the player plays", Slot::CDActive, 0, 0, Points::Nothing, 1, true, nullptr},
        {"A0 = 0xFFFF pauses", Slot::CDResume, 0xFFFF, 0, Points::Nothing, 0, true, nullptr},
        {"paused, it does not play", Slot::CDActive, 0, 0, Points::Nothing, 0, false, nullptr},
        {"paused in track 5", Slot::CDCurrentTitle, 0, 0, Points::Nothing, 5, false, nullptr},
        {"the times of the position", Slot::CDTitleTime, 0, 0, Points::Times, 0, false,
         [](Doors& t) {
             EXPECT_EQ(ULONG(t.times_.TrackLength), kTrackFrames);
             EXPECT_EQ(ULONG(t.times_.DiscPosition), TrackStart(5) + t.times_.TrackPosition);
             EXPECT_EQ(ULONG(t.times_.TrackPosition) + t.times_.TrackRemaining, kTrackFrames);
             EXPECT_EQ(ULONG(t.times_.DiscLength), TrackStart(9));
             t.positionBefore_ = t.times_.DiscPosition;
         }},
        {"A0 = 0xFFFFFFB5 jumps back 75 frames, not before the track", Slot::CDJump, 0xFFFFFFB5, 0, Points::Nothing, 0,
         false, [](Doors& t) { EXPECT_EQ(t.Position(), std::max(t.positionBefore_ - 75, TrackStart(5))); }},
        {"set the volume", Slot::CDSetVolume, 0, 0, Points::Volume, 0, false,
         [](Doors& t) {
             tunavox::VolumeRecord volume{};
             EXPECT_EQ(t.Door().Call<Slot::CDGetVolume>(&volume, t.request_), 0);
             EXPECT_TRUE(volume == (tunavox::VolumeRecord{10, 20, 0, 0}));
         }},
        {"A0 = 0x10000 resumes", Slot::CDResume, 0x10000, 0, Points::Nothing, 0, false, nullptr},
        {"the player plays again", Slot::CDActive, 0, 0, Points::Nothing, 1, true, nullptr},
        {"stop", Slot::CDStop, 0, 0, Points::Nothing, 0, true,
         [](Doors& t) {
             EXPECT_EQ(t.Door().Call<Slot::CDActive>(t.request_), 0);
             // AmigaOS 4 keeps the player, with its volume; MorphOS ends it.
             tunavox::VolumeRecord volume{};
             EXPECT_EQ(t.Door().Call<Slot::CDGetVolume>(&volume, t.request_), 0);
             EXPECT_TRUE(volume == (kOs4 ? tunavox::VolumeRecord{10, 20, 0, 0} : kFullVolume));
         }},
        {"track 2 alone", Slot::CDPlay, 2, 2, Points::Nothing, 0, false, nullptr},
        {"frames 300 to 600 play track 2", Slot::CDPlayAddr, TrackStart(2), TrackStart(3), Points::Nothing, 0, true,
         nullptr},
        {"in track 2", Slot::CDCurrentTitle, 0, 0, Points::Nothing, 2, true, nullptr},
        {"stop again", Slot::CDStop, 0, 0, Points::Nothing, 0, true, nullptr},
        {"eject", Slot::CDEject, 0, 0, Points::Nothing, 0, false,
         [](Doors& t) {
             tunavox::TocRecord toc{};
             EXPECT_NE(t.Door().Call<Slot::CDReadTOC>(&toc, t.request_), 0);
         }},
    };
}

TEST_P(Doors, ReachEveryFunctionBySlot) {
    std::set<Slot> reached;
    for (const Step& step : Steps()) {
        // AmigaOS 4 offers CDPlayAddr to native programs only.
        if (GetParam() == Door::Os4JumpTable && step.slot == Slot::CDPlayAddr) continue;
        SCOPED_TRACE(step.what);
        if (step.slot == Slot::CDSetVolume) volume_ = {10, 20, 99, 99};
        const ULONG a0 = step.points == Points::Nothing ? step.a0 : Address(step.points);
        const ULONG d0 = step.reachesHeldPlayer ? WhileHeld([&] { return Call(step.slot, a0, step.a1); })
                                                : Call(step.slot, a0, step.a1);
        EXPECT_EQ(d0, step.d0);
        if (step.check) step.check(*this);
        reached.insert(step.slot);
    }
    EXPECT_EQ(reached.size(), GetParam() == Door::Os4JumpTable ? 12u : 13u);
}

std::vector<Door> DoorsOfThisBuild() {
    if (kOs4) return {Door::Os4MainInterface, Door::Os4JumpTable};
    return {Door::MorphOsFunctionTable};
}

INSTANTIATE_TEST_SUITE_P(ThisBuild, Doors, ::testing::ValuesIn(DoorsOfThisBuild()),
                         [](const auto& door) { return std::string(Name(door.param)); });

}  // namespace
}  // namespace apitest
