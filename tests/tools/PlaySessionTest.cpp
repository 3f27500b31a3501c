// The player a person drives, on a fake player that moves only when the
// test says so: runs one after another, track changes where the table of
// contents puts them, keys as library calls, and stops short of a range.
#include "FakePlayer.h"
#include "tools/tunavox/PlaySession.h"

#include <gtest/gtest.h>

namespace tunavox::tool {
namespace {

using Strings = std::vector<std::string>;

// Four tracks of 10 s, the third one data.
class PlaySessionTest : public ::testing::Test {
protected:
    // The player is built from disc.toc, so `disc` must stay declared before it. Tracks 1 and 2
    // make a run of 1500 frames and track 4 one of 750, 2250 in all.
    DiscLayout disc{MakeToc({0, 750, 1500, 2250}, 3000, {3})};
    FakePlayer player{disc.toc};

    PlaySession Session(TrackSpan span = {},
                        PlaySession::AfterShortStop after = PlaySession::AfterShortStop::NextTrack) {
        return PlaySession(player, disc, std::get<PlayPlan>(MakePlan(disc, span, {}, {})), after, Delivered());
    }
    PlaySession::DeliveredFrames Delivered() {
        // Reads the count anew at each call; a number copied once would stand still while the
        // player runs.
        return [this] { return player.delivered; };
    }

    // Plays on in steps of one chunk, polling after each, until the session
    // is done; returns every event.
    std::vector<PlayEvent> PlayThrough(PlaySession& session, ULONG step = 15) {
        std::vector<PlayEvent> events;
        // The limit on polls ends the loop if the session is never done. At 15 frames a step the
        // 2250 frames of audio take about 150 polls.
        for (int polls = 0; !session.Done() && polls < 10000; ++polls) {
            player.Advance(step);
            for (const PlayEvent& event : session.Poll()) events.push_back(event);
        }
        return events;
    }
};

std::vector<std::pair<unsigned, std::uint32_t>> TrackChanges(const std::vector<PlayEvent>& events) {
    std::vector<std::pair<unsigned, std::uint32_t>> changes;
    for (const PlayEvent& event : events) {
        if (event.kind == EventKind::Track) changes.emplace_back(event.track, event.trackStart);
    }
    return changes;
}

TEST_F(PlaySessionTest, PlaysTheAudioRunsInTurnAndSkipsTheDataTrack) {
    PlaySession session = Session();
    ASSERT_EQ(session.Start(), 0);
    const auto events = PlayThrough(session);
    EXPECT_EQ(player.calls, (Strings{"CDPlay 1 2", "CDPlay 4 4"}));
    EXPECT_EQ(TrackChanges(events), (std::vector<std::pair<unsigned, std::uint32_t>>{{1, 0}, {2, 750}, {4, 2250}}));
    for (const PlayEvent& event : events) {
        if (event.kind == EventKind::Track) {
            EXPECT_LE(event.frame - event.trackStart, 15u) << "seen within a chunk";
        }
    }
    EXPECT_EQ(events.back().kind, EventKind::Finished);
    EXPECT_EQ(session.View().state, PlayState::Finished);
    // 1500 + 750: the 750 frames of the data track are not counted as played.
    EXPECT_EQ(session.View().playedFrames, 2250u);
    EXPECT_FALSE(session.Quit());
    EXPECT_FALSE(session.StoppedShort());
}

TEST_F(PlaySessionTest, PartOfATrackIsPlayedByAddress) {
    PlaySession session(player, disc, std::get<PlayPlan>(MakePlan(disc, {1, 2}, 100, 1000)),
                        PlaySession::AfterShortStop::NextTrack, Delivered());
    ASSERT_EQ(session.Start(), 0);
    PlayThrough(session);
    // Neither 100 nor 1000 is a track boundary, so the library is called with frames instead of
    // track numbers.
    EXPECT_EQ(player.calls, (Strings{"CDPlayAddr 100 1000"}));
    EXPECT_EQ(session.View().playedFrames, 900u);
}

TEST_F(PlaySessionTest, KeysBecomeLibraryCalls) {
    PlaySession session = Session();
    ASSERT_EQ(session.Start(), 0);
    player.Advance(300);
    session.Poll();
    EXPECT_EQ(session.View().times.TrackPosition, 300u);

    session.Handle(Key::PauseResume);
    EXPECT_EQ(session.View().state, PlayState::Paused);
    player.Advance(100);  // a paused player stands still
    session.Poll();
    EXPECT_EQ(session.View().times.TrackPosition, 300u);
    EXPECT_EQ(session.View().state, PlayState::Paused);
    session.Handle(Key::PauseResume);
    EXPECT_EQ(session.View().state, PlayState::Playing);

    session.Handle(Key::Forward);
    session.Poll();
    EXPECT_EQ(session.View().times.DiscPosition, 1050u) << "10 s on from 0:04 in track 1 lands in track 2";
    EXPECT_EQ(session.View().track, 2u);
    session.Handle(Key::Back);
    session.Poll();
    EXPECT_EQ(session.View().times.DiscPosition, 300u) << "10 s back lands in track 1 again";
    session.Handle(Key::Forward);
    session.Poll();
    session.Handle(Key::Forward);
    session.Poll();
    // 1050 + 750 would be 1800, inside the data track. The jump counts audio frames: 450 are left
    // up to 1500, and the other 300 are taken from 2250 on, which gives 2550.
    EXPECT_EQ(session.View().times.DiscPosition, 2550u) << "10 s on from 0:04 in track 2 skips the data track";

    session.Handle(Key::Stop);
    EXPECT_EQ(session.View().state, PlayState::Stopped);
    EXPECT_FALSE(player.CDActive());
    session.Handle(Key::PauseResume);  // plays the stopped track again
    session.Poll();
    EXPECT_EQ(session.View().state, PlayState::Playing);
    EXPECT_EQ(session.View().times.DiscPosition, 2250u);

    session.Handle(Key::Quit);
    EXPECT_TRUE(session.Done());
    EXPECT_TRUE(session.Quit());
    // CDResume 1 pauses and CDResume 0 resumes. A jump into a track is called by address up to the
    // end of its run, 1500 or 3000; a start at a track's first frame is called by track number.
    EXPECT_EQ(player.calls,
              (Strings{"CDPlay 1 2", "CDResume 1", "CDResume 0", "CDPlayAddr 1050 1500", "CDPlayAddr 300 1500",
                       "CDPlayAddr 1050 1500", "CDPlayAddr 2550 3000", "CDStop", "CDPlay 4 4", "CDStop"}));
}

TEST_F(PlaySessionTest, NextAndPreviousGoByTrackAndSayWhenThereIsNone) {
    PlaySession session = Session();
    ASSERT_EQ(session.Start(), 0);
    player.Advance(100);
    session.Poll();
    session.Handle(Key::Previous);
    // An event raised by a key is handed out by the next Poll.
    EXPECT_EQ(session.Poll().front().kind, EventKind::NoPreviousTrack) << "1 s into the first track";

    session.Handle(Key::Next);
    player.Advance(300);  // 4 s into track 2
    session.Poll();
    EXPECT_EQ(session.View().track, 2u);
    session.Handle(Key::Previous);
    session.Poll();
    EXPECT_EQ(session.View().times.DiscPosition, 750u) << "p late in a track starts it again";
    session.Handle(Key::Previous);
    session.Poll();
    EXPECT_EQ(session.View().track, 1u) << "p early in a track goes to the one before";

    session.Handle(Key::Next);
    session.Poll();
    session.Handle(Key::Next);
    session.Poll();
    EXPECT_EQ(session.View().track, 4u) << "the data track is not a track to play";
    session.Handle(Key::Next);
    EXPECT_EQ(session.Poll().front().kind, EventKind::NoNextTrack);
    // The two keys that found no track made no call. Previous late in track 2 and then early in it
    // gives CDPlay 2 2 and CDPlay 1 2, both up to the end of the run.
    EXPECT_EQ(player.calls,
              (Strings{"CDPlay 1 2", "CDPlay 2 2", "CDPlay 2 2", "CDPlay 1 2", "CDPlay 2 2", "CDPlay 4 4"}));
}

TEST_F(PlaySessionTest, AJumpWhilePausedWaitsForTheResume) {
    PlaySession session = Session();
    ASSERT_EQ(session.Start(), 0);
    player.Advance(700);
    session.Poll();
    session.Handle(Key::PauseResume);
    session.Handle(Key::Forward);
    session.Poll();
    EXPECT_EQ(session.View().state, PlayState::Paused);
    EXPECT_EQ(session.View().times.DiscPosition, 1450u) << "shown where the resume will play from";
    EXPECT_EQ(session.View().track, 2u);
    player.Advance(30);
    session.Poll();
    EXPECT_EQ(session.View().times.DiscPosition, 1450u) << "still paused";
    // The keys add up without a poll between them: 1450, 700, then -50, which is held at 0, and 0
    // again.
    session.Handle(Key::Back);
    session.Handle(Key::Back);
    session.Handle(Key::Back);
    session.Poll();
    EXPECT_EQ(session.View().times.DiscPosition, 0u) << "no further back than the start of the chosen tracks";
    session.Handle(Key::PauseResume);
    session.Poll();
    EXPECT_EQ(session.View().state, PlayState::Playing);
    // The jumps made while paused called nothing. The resume is a new play command, since the
    // place to play from has moved; from frame 0 that is the whole run again, CDPlay 1 2.
    EXPECT_EQ(player.calls, (Strings{"CDPlay 1 2", "CDResume 1", "CDPlay 1 2"}));
}

TEST_F(PlaySessionTest, VolumeAndBalanceSetBothChannels) {
    PlaySession session = Session();
    ASSERT_EQ(session.Start(), 0);
    // A volume key moves the louder channel by 16, and the other follows in proportion. A balance
    // key shifts one side by an eighth of the louder channel: 223 x 7 / 8 is 195, x 6 / 8 is 167.
    // With the balance one step right, 239 goes with 209 and 255 with 223. At 255 another VolumeUp
    // changes nothing but still calls the library.
    for (Key key : {Key::VolumeDown, Key::VolumeDown, Key::BalanceLeft, Key::BalanceLeft, Key::BalanceRight,
                    Key::BalanceRight, Key::BalanceRight, Key::VolumeUp, Key::VolumeUp, Key::VolumeUp}) {
        session.Handle(key);
    }
    // Right volume first, as the record has it.
    EXPECT_EQ(player.calls,
              (Strings{"CDPlay 1 2", "CDSetVolume 239 239", "CDSetVolume 223 223", "CDSetVolume 195 223",
                       "CDSetVolume 167 223", "CDSetVolume 195 223", "CDSetVolume 223 223", "CDSetVolume 223 195",
                       "CDSetVolume 239 209", "CDSetVolume 255 223", "CDSetVolume 255 223"}));
    EXPECT_EQ(session.View().volume.LeftVolume, 223);
    EXPECT_EQ(session.View().volume.RightVolume, 255);
}

TEST_F(PlaySessionTest, AReadErrorIsReportedAndPlayGoesOnWithTheNextTrack) {
    player.FailAt(300);
    PlaySession session = Session();
    ASSERT_EQ(session.Start(), 0);
    const auto events = PlayThrough(session);
    ASSERT_TRUE(session.StoppedShort());
    EXPECT_EQ(session.StoppedShort()->track, 1u);
    EXPECT_EQ(session.StoppedShort()->frame, 300u) << "where the frames sent end";
    // Track 1 is given up at frame 300 and its remaining 450 frames are not tried again;
    // StoppedShort stays set although the session finishes.
    EXPECT_EQ(player.calls, (Strings{"CDPlay 1 2", "CDPlay 2 2", "CDPlay 4 4"}));
    EXPECT_EQ(events.back().kind, EventKind::Finished);
}

TEST_F(PlaySessionTest, RenderFinishesAtAReadErrorWhereTheOutputStopped) {
    player.FailAt(600);
    player.playAhead = 100;  // the output has frames before the play command returns
    PlaySession session = Session({}, PlaySession::AfterShortStop::Finish);
    // The count of delivered frames has to be noted before the play call. Noted after it, the 100
    // frames already sent would be missed and the stop at 600 would look like 500.
    ASSERT_EQ(session.Start(), 0);
    // The player runs far ahead of the polls; the output's count is exact.
    for (int polls = 0; !session.Done() && polls < 100; ++polls) {
        player.Advance(450);
        session.Poll();
    }
    ASSERT_TRUE(session.StoppedShort());
    EXPECT_EQ(session.StoppedShort()->frame, 600u);
    EXPECT_EQ(player.calls, (Strings{"CDPlay 1 2"}));
    EXPECT_TRUE(session.Done());
}

TEST_F(PlaySessionTest, RenderCountsARunPlayedToItsEndAsWhole) {
    player.playAhead = 200;
    PlaySession session = Session({}, PlaySession::AfterShortStop::Finish);
    ASSERT_EQ(session.Start(), 0);
    for (int polls = 0; !session.Done() && polls < 100; ++polls) {
        player.Advance(450);
        session.Poll();
    }
    // A run of 1500 frames with 200 sent ahead must count as whole; losing the 200 would make it
    // look stopped at 1300.
    EXPECT_FALSE(session.StoppedShort());
    EXPECT_EQ(player.calls, (Strings{"CDPlay 1 2", "CDPlay 4 4"}));
    EXPECT_EQ(player.delivered, 2250u);
}

TEST_F(PlaySessionTest, AStopJustShortOfTheEndIsNoFinish) {
    player.FailAt(740);  // ten frames before track 1 ends, between two polls
    PlaySession session = Session({1, 1});
    ASSERT_EQ(session.Start(), 0);
    PlayThrough(session);
    // At 15 frames a step the polls fall at 735 and 750, so the position last seen is close to the
    // end either way. The 740 frames delivered, against the 750 of the plan, tell a stop from a
    // finish.
    ASSERT_TRUE(session.StoppedShort());
    EXPECT_EQ(session.StoppedShort()->frame, 740u);
}

TEST_F(PlaySessionTest, ARunThatEndsBetweenPollsCountsAsPlayed) {
    PlaySession session = Session({4, 4});
    ASSERT_EQ(session.Start(), 0);
    player.Advance(750);
    // Start and end of the run both fall before this first poll. The player has already stopped,
    // and the 750 frames delivered are what shows that the run was played and not cut off.
    const auto events = session.Poll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EventKind::Finished);
    EXPECT_FALSE(session.StoppedShort());
}

}  // namespace
}  // namespace tunavox::tool
