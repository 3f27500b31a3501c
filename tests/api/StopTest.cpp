// What CDStop leaves behind: AmigaOS 4 stops the player and keeps it with
// its volume; the MorphOS builds end it, and the next play starts a new one
// at the default volume.
#include "api/ApiFixture.h"

namespace apitest {
namespace {

class Stop : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        Insert(0, AudioDisc({150, 150}));
        request_ = OpenDrive(0);
        audio_.Hold(0);
    }

    tunavox::VolumeRecord Volume() {
        tunavox::VolumeRecord volume{};
        EXPECT_EQ(Door().Call<Slot::CDGetVolume>(&volume, request_), 0);
        return volume;
    }

    IOStdReq* request_ = nullptr;
};

TEST_F(Stop, EndsThePlayerOnMorphOsAndKeepsItOnAmigaOs4) {
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 2, request_), 0);
    tunavox::VolumeRecord volume{10, 20, 99, 99};
    ASSERT_EQ(Door().Call<Slot::CDSetVolume>(&volume, request_), 0);
    EXPECT_EQ(WhileHeld([&] { return Door().Call<Slot::CDStop>(request_); }), 0);

    EXPECT_EQ(Door().Call<Slot::CDActive>(request_), 0);
    EXPECT_EQ(Door().Call<Slot::CDCurrentTitle>(request_), 0u);
    tunavox::TitleTimeRecord times{};
    EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&times, request_), 0);
    const tunavox::VolumeRecord after = Volume();
    if (kOs4) {
        // A player without a range: its position lies in no track.
        EXPECT_EQ(ULONG(times.TrackLength), 0u);
        EXPECT_EQ(ULONG(times.DiscRemaining), 300u);
        EXPECT_EQ(after.RightVolume, 10);
        EXPECT_EQ(after.LeftVolume, 20);
        EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&volume, request_), 0);
    } else {
        // No player: position 0, the first frame of track 1.
        EXPECT_EQ(ULONG(times.TrackLength), 150u);
        EXPECT_EQ(after.RightVolume, 255);
        EXPECT_EQ(after.LeftVolume, 255);
        EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&volume, request_), tunavox::kResultOpenFail);
    }
    EXPECT_EQ(after.Volume2, 0);
    EXPECT_EQ(after.Volume3, 0);

    // Playing again: the same player (one opening of the audio device) on
    // AmigaOS 4, a new one at full volume on MorphOS.
    EXPECT_EQ(Door().Call<Slot::CDPlay>(2, 2, request_), 0);
    EXPECT_EQ(audio_.Openings(), kOs4 ? 1u : 2u);
    EXPECT_EQ(Volume().RightVolume, kOs4 ? 10 : 255);
    EXPECT_EQ(WhileHeld([&] { return Door().Call<Slot::CDCurrentTitle>(request_); }), 2u);
}

// Two requests opened on the same unit name one drive and share its player;
// another unit is another drive.
TEST_F(Stop, RequestsOnOneUnitShareThePlayer) {
    Insert(1, AudioDisc({150}));
    IOStdReq* sameDrive = OpenDrive(0);
    IOStdReq* otherDrive = OpenDrive(1);
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request_), 0);
    tunavox::VolumeRecord volume{7, 8, 0, 0};
    EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&volume, sameDrive), 0);
    EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&volume, otherDrive), tunavox::kResultOpenFail);
    EXPECT_EQ(Volume().LeftVolume, 8);
    EXPECT_EQ(WhileHeld([&] { return Door().Call<Slot::CDStop>(sameDrive); }), 0);
    EXPECT_EQ(Door().Call<Slot::CDSetVolume>(&volume, request_), kOs4 ? 0 : tunavox::kResultOpenFail);
}

}  // namespace
}  // namespace apitest
