// A range that holds no frame: CDPlayAddr(x, x) is accepted where x is on
// the disc, starts the drive's player if it has none, and plays nothing: no
// READ CD of it, no audio write, and a player that is idle with no position.
#include "api/ApiFixture.h"

#include <string>

namespace apitest {
namespace {

using tunavox::test::TaggedDrive;

class EmptyRange : public ApiFixture {
protected:
    IOStdReq* DriveWithTrackStarts(std::vector<std::uint32_t> starts) {
        drive_.AnswerToc(std::move(starts));
        return OpenScriptedDrive();
    }

    TaggedDrive drive_;
};

struct EmptyCase {
    const char* name;
    std::vector<std::uint32_t> starts;  // the tracks' and the lead-out's
    ULONG frame;
};

class EmptyRanges : public EmptyRange, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyRanges, AreAcceptedAndPlayNothing) {
    IOStdReq* request = DriveWithTrackStarts(GetParam().starts);
    const ULONG frame = GetParam().frame;
    ASSERT_EQ(Door().Call<Slot::CDPlayAddr>(frame, frame, request), tunavox::kResultOk);
    // A player that took the range for one to play is at rest only after
    // its first streaming step.
    AwaitPlayerIdle(request);
    EXPECT_EQ(Door().Call<Slot::CDActive>(request), 0);
    EXPECT_EQ(Door().Call<Slot::CDCurrentTitle>(request), 0u);
    EXPECT_TRUE(drive_.ReadCds().empty());
    ASSERT_EQ(audio_.Openings(), 1u) << "no player was started";
    EXPECT_EQ(audio_.Opening(0).Queued(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, EmptyRanges,
                         ::testing::Values(EmptyCase{"InsideATrack", {0, 150, 300, 450}, 200},
                                           EmptyCase{"AtTheFirstTrack", {150, 300, 450}, 150},
                                           EmptyCase{"AtTheLeadOut", {0, 150, 300, 450}, 450},
                                           // TrackCount 0: the lead-out is the only frame CDPlayAddr takes.
                                           EmptyCase{"OnADiscWithoutTracks", {150}, 150}),
                         [](const ::testing::TestParamInfo<EmptyCase>& row) { return std::string(row.param.name); });

// While a range plays, an empty one ends it: the player is idle at once,
// the chunk it had queued plays out (it is not cut off), and nothing of the
// empty range is read or written.
TEST_F(EmptyRange, WhilePlayingEndsTheRangeAndTheQueuedChunkPlaysOut) {
    IOStdReq* request = DriveWithTrackStarts({0, 1500, 3000});
    audio_.Hold(0);
    ASSERT_EQ(Door().Call<Slot::CDPlay>(1, 1, request), tunavox::kResultOk);
    audio_.AwaitWrites(0, 2);  // and waits for the first to play
    // The first chunk ends, the player takes the empty range and queues
    // nothing more; a player that went on would be let on by these calls.
    ASSERT_EQ(WhileHeld([&] { return Door().Call<Slot::CDPlayAddr>(2000, 2000, request); }), tunavox::kResultOk);
    EXPECT_EQ(WhileHeld([&] { return Door().Call<Slot::CDActive>(request); }), 0);
    EXPECT_EQ(WhileHeld([&] { return Door().Call<Slot::CDCurrentTitle>(request); }), 0u);
    const auto writes = audio_.Opening(0).capture.Requests();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_FALSE(writes[1].completedAt.has_value()) << "the chunk queued last was cut off";
    for (const auto& read : drive_.ReadCds()) EXPECT_LT(read.lba, 1500u) << "a frame of the empty range was read";
}

}  // namespace
}  // namespace apitest
