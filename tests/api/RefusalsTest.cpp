// Calls that the functions refuse or answer with defaults, on discs of
// several shapes, without a disc and without a device: the result, and that
// no player was started.
#include "api/ApiFixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>

namespace apitest {
namespace {

// Runs a table of rows, each pairing a drive state with one call through the library door and the
// answer expected of it. The fixture first builds the drive and yields the request, and one
// parameterized test then makes the row's call on it and compares the results. Small factory
// functions produce the calls as closures, some of which also check the record that the call
// fills. After the call the same request is used again to show that no player came into being.
enum class Drive {
    ThreeTracks,   // audio tracks of 150 frames from 0 on: 0, 150, 300, lead-out 450
    FirstAt150,    // audio tracks at 150 and 300, lead-out 450
    OneDataTrack,  // one data track of 150 frames
    NoTracks,      // a table of contents of the lead-out alone, at 150: TrackCount 0
    NoDisc,
    NoDevice,  // a drive request that was never opened
};

// What the call is expected to return.
enum class Expect { Ok, BadAddress, OpenFail, DiskChanged, TheReadsOwnCode, Zero };

// One row of the table. The text in what also becomes the test's name, so two rows must still
// differ once their punctuation has been replaced by underscores.
struct Refusal {
    const char* what;
    Drive drive;
    // Each factory below returns a closure of its own type; std::function gives them one type, so
    // that they fit in one table.
    std::function<LONG(const LibraryDoor&, IOStdReq*)> call;
    Expect expect;
};

// The parameter comes in through WithParamInterface because ApiFixture already supplies the test
// base class; TestWithParam would bring in a second one.
class Refusals : public ApiFixture, public ::testing::WithParamInterface<Refusal> {
protected:
    // Sets up the drive and returns the request that the row's call is made on. Everything it
    // builds is held by the fixture, so the pointer stays good until the test ends.
    IOStdReq* Prepare(Drive drive) {
        switch (drive) {
        case Drive::ThreeTracks: Insert(0, AudioDisc({150, 150, 150})); return OpenDrive(0);
        case Drive::FirstAt150: Insert(0, AudioDisc({150, 150}, 150)); return OpenDrive(0);
        case Drive::OneDataTrack: Insert(0, DataDisc(150)); return OpenDrive(0);
        case Drive::NoTracks:
            // The scripted drive has to exist and know its answer before the request is opened on
            // it. Its only table entry is the lead-out, which leaves no entry for a track start.
            scripted_.emplace();
            scripted_->AnswerToc({150});
            return OpenScriptedDrive();
        case Drive::NoDisc: AddEmptyUnit(0); return OpenDrive(0);
        // This request is all zero and never went through an open, so it names no device or unit.
        case Drive::NoDevice: return &unopened_;
        }
        // Every enumerator returns above; a null request could only come from a value outside the
        // enumeration.
        return nullptr;
    }

    // Turns the row's expectation into a number. Only TheReadsOwnCode uses the request; the other
    // cases are constants.
    LONG Expected(Expect expect, IOStdReq* request) {
        switch (expect) {
        case Expect::Ok: return tunavox::kResultOk;
        case Expect::BadAddress: return tunavox::kResultBadAddress;
        case Expect::OpenFail: return tunavox::kResultOpenFail;
        case Expect::DiskChanged: return tunavox::kResultDiskChanged;
        case Expect::Zero: return 0;
        // The code is not fixed in the table but asked of the same drive: the play call must
        // return just what CDReadTOC returns for it.
        case Expect::TheReadsOwnCode: {
            tunavox::TocRecord toc{};
            const LONG read = Door().Call<Slot::CDReadTOC>(&toc, request);
            // If the read succeeded, the row would compare the play call with 0 and could pass as
            // a success, so a zero is reported here.
            EXPECT_NE(read, 0);
            return read;
        }
        }
        return 0;
    }

    IOStdReq unopened_{};
    // Filled only for Drive::NoTracks; the other rows leave it empty.
    std::optional<tunavox::test::TaggedDrive> scripted_;
};

TEST_P(Refusals, AnswerWithoutStartingAPlayer) {
    const Refusal& refusal = GetParam();
    IOStdReq* request = Prepare(refusal.drive);
    // C++ does not fix which of the two arguments is evaluated first, so for TheReadsOwnCode the
    // extra read may come before or after the call.
    EXPECT_EQ(refusal.call(Door(), request), Expected(refusal.expect, request));

    // Setting the volume needs a player: none was started.
    tunavox::VolumeRecord volume{1, 2, 3, 4};
    EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&volume, request), tunavox::kResultOpenFail);
    // The count of openings does not fall when a player ends, so this also catches a player that
    // was started and had ended before the volume was set.
    EXPECT_EQ(audio_.Openings(), 0u);
}

// Calls of a fixed shape, for the table.
auto PlayTracks(UBYTE first, UBYTE last) {
    // The values are captured by copy because the closure runs long after this function has
    // returned.
    return [=](const LibraryDoor& door, IOStdReq* request) { return door.Call<Slot::CDPlay>(first, last, request); };
}
auto PlayFrames(ULONG start, ULONG end) {
    return [=](const LibraryDoor& door, IOStdReq* request) { return door.Call<Slot::CDPlayAddr>(start, end, request); };
}
// The distance is signed: the table jumps 75 frames forward and 75 back.
auto Jump(LONG frames) {
    return [=](const LibraryDoor& door, IOStdReq* request) { return door.Call<Slot::CDJump>(frames, request); };
}
auto Stop() {
    return [](const LibraryDoor& door, IOStdReq* request) { return door.Call<Slot::CDStop>(request); };
}
// TRUE asks for a pause and FALSE for playing on.
auto Resume(BOOL pause) {
    return [=](const LibraryDoor& door, IOStdReq* request) { return door.Call<Slot::CDResume>(pause, request); };
}
auto Active() {
    return [](const LibraryDoor& door, IOStdReq* request) { return door.Call<Slot::CDActive>(request); };
}
auto CurrentTitle() {
    return [](const LibraryDoor& door, IOStdReq* request) { return LONG(door.Call<Slot::CDCurrentTitle>(request)); };
}

// A refused CDTitleTime leaves the record all zero.
auto TitleTimeLeavesZero() {
    return [](const LibraryDoor& door, IOStdReq* request) {
        tunavox::TitleTimeRecord times{};
        // Filling the record first makes the check below mean something: zeros can then only have
        // been written by the call.
        std::memset(&times, 0xA5, sizeof times);
        const LONG result = door.Call<Slot::CDTitleTime>(&times, request);
        const auto* bytes = reinterpret_cast<const UBYTE*>(&times);
        // Looks at the bytes rather than the fields, so no field can be forgotten.
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof times, [](UBYTE b) { return b == 0; }));
        return result;
    };
}

// Without a player the volume reads 255, 255, 0, 0.
auto DefaultVolume() {
    return [](const LibraryDoor& door, IOStdReq* request) {
        // The starting values differ from all four defaults, so a field the call left alone fails
        // its check.
        tunavox::VolumeRecord volume{1, 2, 3, 4};
        const LONG result = door.Call<Slot::CDGetVolume>(&volume, request);
        EXPECT_EQ(volume.RightVolume, 255);
        EXPECT_EQ(volume.LeftVolume, 255);
        EXPECT_EQ(volume.Volume2, 0);
        EXPECT_EQ(volume.Volume3, 0);
        return result;
    };
}

// Many refused ranges miss a valid one by a single step. With the lead-out at 450, the range 0 to
// 451 ends one frame too far; with a first track at 150, the range 149 to 200 starts one frame too
// early. Tracks 3 to 2 and frames 300 to 200 lie on the disc and are refused for their order
// alone. On the disc without tracks, 151 to 151 is empty like the permitted range, but does not
// lie at the lead-out.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        Refusal{"track 0", Drive::ThreeTracks, PlayTracks(0, 1), Expect::BadAddress},
        Refusal{"first after last", Drive::ThreeTracks, PlayTracks(3, 2), Expect::BadAddress},
        Refusal{"past the last track", Drive::ThreeTracks, PlayTracks(1, 4), Expect::BadAddress},
        Refusal{"end one past the lead-out", Drive::ThreeTracks, PlayFrames(0, 451), Expect::BadAddress},
        Refusal{"start after end", Drive::ThreeTracks, PlayFrames(300, 200), Expect::BadAddress},
        Refusal{"start one below a first track at 150", Drive::FirstAt150, PlayFrames(149, 200), Expect::BadAddress},
        Refusal{"frames 0 to 100 below a first track at 150", Drive::FirstAt150, PlayFrames(0, 100),
                Expect::BadAddress},
        Refusal{"track 2 of one data track", Drive::OneDataTrack, PlayTracks(1, 2), Expect::BadAddress},
        // Without tracks every CDPlay is refused, and CDPlayAddr
        // of anything but the empty range at the lead-out.
        Refusal{"no tracks: track 1", Drive::NoTracks, PlayTracks(1, 1), Expect::BadAddress},
        Refusal{"no tracks: track 0", Drive::NoTracks, PlayTracks(0, 0), Expect::BadAddress},
        Refusal{"no tracks: tracks 1 to 99", Drive::NoTracks, PlayTracks(1, 99), Expect::BadAddress},
        Refusal{"no tracks: frames 0 to 0", Drive::NoTracks, PlayFrames(0, 0), Expect::BadAddress},
        Refusal{"no tracks: frames 149 to 150", Drive::NoTracks, PlayFrames(149, 150), Expect::BadAddress},
        Refusal{"no tracks: frames 150 to 151", Drive::NoTracks, PlayFrames(150, 151), Expect::BadAddress},
        Refusal{"no tracks: frames 151 to 151", Drive::NoTracks, PlayFrames(151, 151), Expect::BadAddress},
        Refusal{"no disc: play tracks", Drive::NoDisc, PlayTracks(1, 1), Expect::TheReadsOwnCode},
        Refusal{"no disc: play frames", Drive::NoDisc, PlayFrames(0, 0), Expect::TheReadsOwnCode},
        Refusal{"no disc: jump", Drive::NoDisc, Jump(75), Expect::DiskChanged},
        Refusal{"no disc: title time", Drive::NoDisc, TitleTimeLeavesZero(), Expect::DiskChanged},
        Refusal{"no disc: current title", Drive::NoDisc, CurrentTitle(), Expect::Zero},
        Refusal{"no device: play tracks", Drive::NoDevice, PlayTracks(1, 1), Expect::OpenFail},
        Refusal{"no device: play frames", Drive::NoDevice, PlayFrames(0, 0), Expect::OpenFail},
        Refusal{"no device: jump", Drive::NoDevice, Jump(75), Expect::DiskChanged},
        Refusal{"no device: title time", Drive::NoDevice, TitleTimeLeavesZero(), Expect::DiskChanged},
        Refusal{"no device: current title", Drive::NoDevice, CurrentTitle(), Expect::Zero},
        Refusal{"no device: active", Drive::NoDevice, Active(), Expect::Zero},
        Refusal{"no device: volume", Drive::NoDevice, DefaultVolume(), Expect::Ok},
        Refusal{"no device: stop", Drive::NoDevice, Stop(), Expect::Ok},
        Refusal{"no player: stop", Drive::ThreeTracks, Stop(), Expect::Ok},
        Refusal{"no player: pause", Drive::ThreeTracks, Resume(TRUE), Expect::Ok},
        Refusal{"no player: resume", Drive::ThreeTracks, Resume(FALSE), Expect::Ok},
        Refusal{"no player: jump", Drive::ThreeTracks, Jump(-75), Expect::Ok},
        Refusal{"no player: active", Drive::ThreeTracks, Active(), Expect::Zero},
        Refusal{"no player: current title", Drive::ThreeTracks, CurrentTitle(), Expect::Zero},
        Refusal{"no player: volume", Drive::ThreeTracks, DefaultVolume(), Expect::Ok}),
    [](const auto& row) {
        std::string name = row.param.what;
        // GoogleTest accepts only letters, digits and underscores in these names, so "no disc:
        // jump" becomes "no_disc__jump". The cast is needed because isalnum is undefined for
        // negative char values.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

}  // namespace
}  // namespace apitest
