// Jumps within a track and the times of a position: a paused player is
// moved by CDJump, and CDTitleTime and CDCurrentTitle report where it is.
#include "api/ApiFixture.h"

#include <array>

namespace apitest {
namespace {

// TrackPosition, TrackRemaining, TrackLength, DiscPosition, DiscRemaining, DiscLength.
using Times = std::array<ULONG, 6>;

class Position : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        audio_.Hold(0);
    }

    // Plays the tracks and pauses at once, at the start of the range or a
    // chunk or two into it.
    void PlayAndPause(UBYTE first, UBYTE last) {
        ASSERT_EQ(Door().Call<Slot::CDPlay>(first, last, request_), 0);
        ASSERT_EQ(WhileHeld([&] { return Door().Call<Slot::CDResume>(TRUE, request_); }), 0);
        ASSERT_EQ(Door().Call<Slot::CDActive>(request_), 0);
    }

    Times TitleTimes() {
        tunavox::TitleTimeRecord record{};
        EXPECT_EQ(Door().Call<Slot::CDTitleTime>(&record, request_), 0);
        return {record.TrackPosition, record.TrackRemaining, record.TrackLength,
                record.DiscPosition,  record.DiscRemaining,  record.DiscLength};
    }

    IOStdReq* request_ = nullptr;
};

struct JumpStep {
    LONG frames;
    Times times;
    ULONG track;
};

// Tracks at 0 and 300, lead-out at 750, played as one range and paused.
TEST_F(Position, JumpsStayInTheTrackAndTimesFollow) {
    Insert(0, AudioDisc({300, 450}));
    request_ = OpenDrive(0);
    PlayAndPause(1, 2);
    const JumpStep steps[] = {
        // A large negative offset lands on the first frame of the track.
        {-100000, {0, 300, 300, 0, 750, 750}, 1},
        // A large positive one on the track's end, the next track's start.
        {100000, {0, 450, 450, 300, 450, 750}, 2},
        {150, {150, 300, 450, 450, 300, 750}, 2},
        // Offset 0 seeks to the reported position.
        {0, {150, 300, 450, 450, 300, 750}, 2},
        // A target below 0 as a signed number becomes 0, then the track's start.
        {-0x7FFFFFFF, {0, 450, 450, 300, 450, 750}, 2},
        {0x7FFFFFFF, {0, 450, 450, 300, 450, 750}, 2},
        // The lead-out is the last track's end; no track holds it.
        {100000, {0, 0, 0, 0, 750, 750}, 0},
    };
    for (const JumpStep& step : steps) {
        SCOPED_TRACE(step.frames);
        EXPECT_EQ(Door().Call<Slot::CDJump>(step.frames, request_), 0);
        EXPECT_EQ(TitleTimes(), step.times);
        EXPECT_EQ(Door().Call<Slot::CDCurrentTitle>(request_), step.track);
    }
}

// The disc's length counts from the first track; its position from 0.
TEST_F(Position, FirstTrackAt150) {
    Insert(0, AudioDisc({150, 150}, 150));
    request_ = OpenDrive(0);
    EXPECT_EQ(TitleTimes(), (Times{0, 0, 0, 0, 450, 300})) << "no player: position 0 lies in no track";
    PlayAndPause(1, 2);
    EXPECT_EQ(Door().Call<Slot::CDJump>(-100000, request_), 0);
    EXPECT_EQ(TitleTimes(), (Times{0, 150, 150, 150, 300, 300}));
    EXPECT_EQ(Door().Call<Slot::CDJump>(75, request_), 0);
    EXPECT_EQ(TitleTimes(), (Times{75, 75, 150, 225, 225, 300}));
}

// A playing player is moved both ways; it keeps playing from the target.
TEST_F(Position, JumpsWhilePlaying) {
    Insert(0, AudioDisc({4500}));
    request_ = OpenDrive(0);
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request_), 0);
    const auto trackPosition = [&] { return WhileHeld([&] { return TitleTimes()[0]; }); };
    // Each exchange with the playing player lets it queue a chunk or more
    // (many more when the calling task is slow to wake, as under an
    // emulator): the position lands at or past the target, and a jump back
    // lands before where it was.
    for (const LONG frames : {1500, -1200, 900, -600}) {
        SCOPED_TRACE(frames);
        const ULONG before = trackPosition();
        ASSERT_EQ(WhileHeld([&] { return Door().Call<Slot::CDJump>(frames, request_); }), 0);
        const ULONG after = trackPosition();
        EXPECT_GE(after, before + frames);
        if (frames < 0) {
            EXPECT_LT(after, before);
        }
        EXPECT_EQ(WhileHeld([&] { return Door().Call<Slot::CDActive>(request_); }), 1);
    }
}

TEST_F(Position, WithoutAPlayerThePositionIsZero) {
    Insert(0, AudioDisc({150, 300}));
    request_ = OpenDrive(0);
    EXPECT_EQ(TitleTimes(), (Times{0, 150, 150, 0, 450, 450}));
    EXPECT_EQ(Door().Call<Slot::CDCurrentTitle>(request_), 0u);
}

}  // namespace
}  // namespace apitest
