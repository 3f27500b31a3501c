// The player's commands: JSON lines read into commands, or what is wrong with
// them; and each command carried out on a fake player, with its answer.
#include "FakePlayer.h"
#include "tools/tunavox/KeyDecoder.h"
#include "tools/tunavox/PlaySession.h"
#include "tools/tunavox/PlayerCommand.h"

#include <gtest/gtest.h>

namespace tunavox::tool {
namespace {

using Strings = std::vector<std::string>;

// Every row compares all fields, so what a line does not mention must keep its default: a pause
// leaves seconds, address and step at 0 and both levels empty. The levels are optional because 0
// is itself a level that can be asked for.
TEST(JsonCommand, ALineBecomesACommand) {
    struct Case {
        const char* line;
        CommandKind kind;
        int seconds = 0;
        std::uint32_t address = 0;
        std::optional<int> left;
        std::optional<int> right;
        int step = 0;
    };
    // The seek address reads as minutes, seconds and frames, 75 frames to the second: 62 s are
    // 4650 frames, and the 150 frames that lie before address 0 come off, which leaves 4500.
    const Case cases[] = {
        {R"({"command":"pause"})", CommandKind::Pause},
        {R"({"command":"resume"})", CommandKind::Resume},
        {R"({"command":"toggle"})", CommandKind::Toggle},
        {R"({"command":"stop"})", CommandKind::Stop},
        {R"({"command":"next"})", CommandKind::Next},
        {R"({"command":"previous"})", CommandKind::Previous},
        {R"({"command":"quit"})", CommandKind::Quit},
        {R"({"command":"jump","seconds":-10})", CommandKind::Jump, -10},
        {R"({"command":"seek","address":"01:02:00"})", CommandKind::Seek, 0, 62 * 75 - 150},
        {R"({"command":"volume","left":200,"right":255})", CommandKind::Volume, 0, 0, 200, 255},
        {R"({"command":"volume","step":-16})", CommandKind::Volume, 0, 0, {}, {}, -16},
        {R"({"command":"balance","step":2})", CommandKind::Balance, 0, 0, {}, {}, 2},
    };
    for (const Case& expected : cases) {
        const ParsedCommand parsed = ParseJsonCommand(expected.line);
        const auto* command = std::get_if<PlayerCommand>(&parsed.command);
        // The variant holds a command or an error text, and get_if gives null for the text. The
        // message is evaluated when the assertion fails, which is just when std::get finds a
        // string; on a good line it would throw.
        ASSERT_TRUE(command) << expected.line << ": " << std::get<std::string>(parsed.command);
        EXPECT_EQ(parsed.name, CommandName(expected.kind)) << expected.line;
        EXPECT_EQ(command->kind, expected.kind) << expected.line;
        EXPECT_EQ(command->seconds, expected.seconds) << expected.line;
        EXPECT_EQ(command->address, expected.address) << expected.line;
        EXPECT_EQ(command->left, expected.left) << expected.line;
        EXPECT_EQ(command->right, expected.right) << expected.line;
        EXPECT_EQ(command->step, expected.step) << expected.line;
    }
}

// The last row is well-formed but out of range: 00:01:00 is 75 frames, and less the 150 before
// address 0 it would be -75, which the unsigned address cannot hold.
TEST(JsonCommand, AWrongLineSaysWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"command\":", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {R"({"command":7})", "no \"command\" string"},
        {R"({"command":"eject"})", "unknown command 'eject'; the commands are pause,"},
        {R"({"command":"jump","seconds":1.5})", "\"seconds\" must be a whole number"},
        {R"({"command":"volume","left":200})", "needs \"right\""},
        {R"({"command":"volume","left":-1,"right":0})", "\"left\" must be a whole number from 0 to 255"},
        {R"({"command":"seek"})", "needs \"address\""},
        {R"({"command":"seek","address":"00:01:00"})", "before the disc's first address"},
    };
    for (const auto& [line, error] : cases) {
        const ParsedCommand parsed = ParseJsonCommand(line);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed.command)) << line;
        // A part of the text is enough, so a row need not repeat the list of commands that follows
        // "pause,".
        EXPECT_NE(std::get<std::string>(parsed.command).find(error), std::string::npos)
            << line << ": " << std::get<std::string>(parsed.command);
    }
}

// The splitter keeps an unfinished tail from one Add to the next: "pa" waits for "use", and the
// last "{" comes out as "{}" once its newline arrives. A carriage return before the newline is cut
// off, and lines that are empty or hold just spaces give nothing.
TEST(JsonCommand, InputIsSplitIntoWholeLines) {
    LineSplitter splitter;
    EXPECT_EQ(splitter.Add("{\"command\":\"pa"), Strings{});
    EXPECT_EQ(splitter.Add("use\"}\r\n\n  \n{\"command\":\"next\"}\n{"),
              (Strings{"{\"command\":\"pause\"}", "{\"command\":\"next\"}"}));
    EXPECT_EQ(splitter.Add("}\n"), Strings{"{}"});
}

// Four tracks of 10 s, the third one data; the session plays them all.
class CommandTest : public ::testing::Test {
protected:
    // Addresses are in frames, so starts 750 apart make 10 s tracks, and 3000 is the lead-out.
    // With track 3 as data, the audio is 0 to 1500 and 2250 to 3000.
    DiscLayout disc{MakeToc({0, 750, 1500, 2250}, 3000, {3})};
    FakePlayer player{disc.toc};
    // Keep this after player and disc: its initialiser uses both, and members are built in the
    // order they are declared.
    PlaySession session{player, disc, std::get<PlayPlan>(MakePlan(disc, {}, {}, {})),
                        PlaySession::AfterShortStop::NextTrack, [this] { return player.delivered; }};

    // Each test begins 300 frames, or 4 s, into track 1. The Poll takes the events of the start
    // and the recorded calls are cleared, so a test sees just what its own commands cause.
    void SetUp() override {
        ASSERT_EQ(session.Start(), 0);
        player.Advance(300);
        session.Poll();
        player.calls.clear();
    }
    // Polling uses the events up: a second call gives what has happened since the first.
    std::vector<EventKind> Kinds() {
        std::vector<EventKind> kinds;
        for (const PlayEvent& event : session.Poll()) kinds.push_back(event.kind);
        return kinds;
    }
};

TEST_F(CommandTest, StartShowsWhereThePlayerStarts) {
    PlaySession fresh(player, disc, std::get<PlayPlan>(MakePlan(disc, {2, 4}, {}, {})),
                      PlaySession::AfterShortStop::NextTrack, [this] { return player.delivered; });
    ASSERT_EQ(fresh.Start(), 0);
    // The view is read before any Poll, so Start alone must fill it in. DiscLength stays that of
    // the whole disc, although two tracks are chosen.
    EXPECT_EQ(fresh.View().track, 2u);
    EXPECT_EQ(fresh.View().times.DiscPosition, 750u);
    EXPECT_EQ(fresh.View().times.TrackLength, 750u);
    EXPECT_EQ(fresh.View().times.DiscLength, 3000u);
    const auto events = fresh.Poll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, EventKind::Track);
    EXPECT_EQ(events.front().frame, 750u);
}

// An empty answer means that the command was accepted, even when there was nothing to do. The six
// commands here leave four calls on the player, so the two that change nothing must not reach it.
TEST_F(CommandTest, PauseAndResumeEachHaveOneMeaning) {
    EXPECT_EQ(session.Carry({.kind = CommandKind::Resume}), std::nullopt) << "resuming a playing player does nothing";
    EXPECT_EQ(session.Carry({.kind = CommandKind::Pause}), std::nullopt);
    EXPECT_EQ(session.View().state, PlayState::Paused);
    EXPECT_EQ(session.Carry({.kind = CommandKind::Pause}), std::nullopt) << "pausing a paused player does nothing";
    // Frames offered during the pause must not move the position from 300, and the single Paused
    // event shows that the second pause reported nothing.
    player.Advance(100);
    EXPECT_EQ(Kinds(), std::vector{EventKind::Paused});
    EXPECT_EQ(session.View().times.DiscPosition, 300u);
    EXPECT_EQ(session.Carry({.kind = CommandKind::Resume}), std::nullopt);
    EXPECT_EQ(session.View().state, PlayState::Playing);
    EXPECT_EQ(Kinds(), std::vector{EventKind::Resumed});
    // Stop and resume are carried out without a Poll between them, so both events must wait in
    // order. From the stopped state a resume goes out as CDPlay, not as CDResume.
    EXPECT_EQ(session.Carry({.kind = CommandKind::Stop}), std::nullopt);
    EXPECT_EQ(session.Carry({.kind = CommandKind::Resume}), std::nullopt) << "resume plays a stopped track again";
    EXPECT_EQ(Kinds(), (std::vector{EventKind::Stopped, EventKind::Resumed}));
    EXPECT_EQ(session.View().state, PlayState::Playing);
    EXPECT_EQ(player.calls, (Strings{"CDResume 1", "CDResume 0", "CDStop", "CDPlay 1 2"}));
}

TEST_F(CommandTest, SeekGoesToAnAddressOfTheChosenTracksOnly) {
    // Played frames leave the data track out: 1500 of tracks 1 and 2, then 2400 - 2250 = 150 of
    // track 4, make 1650.
    EXPECT_EQ(session.Carry({.kind = CommandKind::Seek, .address = 2400}), std::nullopt);
    EXPECT_EQ(session.View().track, 4u);
    EXPECT_EQ(session.View().times.DiscPosition, 2400u);
    EXPECT_EQ(session.View().playedFrames, 1650u);
    // Address 1600 lies in data track 3. The text adds the 150 frames back: 1750 is 23 s and 25
    // frames. Tracks 1 and 2 touch, so they are named as one range. The refusal leaves no call on
    // the player.
    const auto refused = session.Carry({.kind = CommandKind::Seek, .address = 1600});
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "00:23:25 is not in the chosen tracks (00:02:00 to 00:22:00, 00:32:00 to 00:42:00)");
    EXPECT_EQ(player.calls, (Strings{"CDPlayAddr 2400 3000"}));
}

TEST_F(CommandTest, VolumeSetsBothLevelsAndStepsKeepTheBalance) {
    EXPECT_EQ(session.Carry({.kind = CommandKind::Volume, .left = 128, .right = 255}), std::nullopt);
    EXPECT_EQ(Kinds(), std::vector{EventKind::Volume});
    EXPECT_EQ(session.View().volume.LeftVolume, 128);
    EXPECT_EQ(session.View().volume.RightVolume, 255);
    // The step applies to the louder channel, 255 - 16 = 239, and the other follows in proportion:
    // 239 * 128 / 255 is 119.97, cut to 119. The recorded calls give the right level first.
    EXPECT_EQ(session.Carry({.kind = CommandKind::Volume, .step = -16}), std::nullopt);
    // 128 of 255 is half: the step keeps the left channel at half the level.
    EXPECT_EQ(player.calls, (Strings{"CDSetVolume 255 128", "CDSetVolume 239 119"}));
}

TEST_F(CommandTest, ACommandThatCannotBeCarriedOutSaysWhy) {
    EXPECT_EQ(session.Carry({.kind = CommandKind::Previous}), std::nullopt) << "4 s in: track 1 again";
    EXPECT_EQ(session.Carry({.kind = CommandKind::Previous}), "there is no previous track among the chosen tracks");
    // The second Previous left the position at 0, and the jump counts audio alone: 25 s are 1875
    // frames, 1500 of them in tracks 1 and 2, and the other 375 lead from 2250 to 2625. By plain
    // address it would land in the data track. Track 4 is the last, so Next is then refused.
    EXPECT_EQ(session.Carry({.kind = CommandKind::Jump, .seconds = 25}), std::nullopt);
    EXPECT_EQ(session.View().times.DiscPosition, 2625u) << "25 s on from the start, past the data track";
    EXPECT_EQ(session.Carry({.kind = CommandKind::Next}), "there is no next track among the chosen tracks");
    // Quit comes last because the session refuses what follows it.
    EXPECT_EQ(session.Carry({.kind = CommandKind::Quit}), std::nullopt);
    EXPECT_TRUE(session.Quit());
    EXPECT_EQ(session.Carry({.kind = CommandKind::Pause}), "playing has ended");
}

// Volume and balance keys give a step and no levels, so they take the same path as a JSON line
// with "step".
TEST(KeyCommands, KeysAreCommandsOfTheSameSet) {
    const std::pair<Key, PlayerCommand> cases[] = {
        {Key::PauseResume, {.kind = CommandKind::Toggle}},
        {Key::Forward, {.kind = CommandKind::Jump, .seconds = 10}},
        {Key::Back, {.kind = CommandKind::Jump, .seconds = -10}},
        {Key::VolumeUp, {.kind = CommandKind::Volume, .step = 16}},
        {Key::BalanceLeft, {.kind = CommandKind::Balance, .step = -1}},
        {Key::Quit, {.kind = CommandKind::Quit}},
    };
    for (const auto& [key, expected] : cases) {
        const PlayerCommand command = CommandOfKey(key);
        EXPECT_EQ(command.kind, expected.kind) << CommandName(expected.kind);
        EXPECT_EQ(command.seconds, expected.seconds) << CommandName(expected.kind);
        EXPECT_EQ(command.step, expected.step) << CommandName(expected.kind);
    }
}

}  // namespace
}  // namespace tunavox::tool
