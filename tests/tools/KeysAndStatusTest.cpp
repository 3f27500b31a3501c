// What the terminal player reads from the keyboard and shows on its line,
// and the names it suggests for a mistyped one.
#include "tools/tunavox/ClosestName.h"
#include "tools/tunavox/KeyDecoder.h"
#include "tools/tunavox/StatusLine.h"

#include <gtest/gtest.h>

namespace tunavox::tool {
namespace {

TEST(KeyDecoder, BytesBecomeKeys) {
    const std::pair<std::string_view, std::vector<Key>> cases[] = {
        {" ", {Key::PauseResume}},
        {"\x1b[C\x1b[D", {Key::Forward, Key::Back}},
        {"\x1bOC", {Key::Forward}},  // application cursor mode
        {"np+-[]sq",
         {Key::Next, Key::Previous, Key::VolumeUp, Key::VolumeDown, Key::BalanceLeft, Key::BalanceRight, Key::Stop,
          Key::Quit}},
        {"\x03", {Key::Quit}},
        {"\x1b[A\x1b[1;5C", {Key::Forward}},  // up is nothing; Ctrl-right still moves on
        {"\x1b", {}},                         // a lone escape
        {"\x1b[", {}},                        // a sequence cut short
        {"xyz\n", {}},
    };
    for (const auto& [bytes, keys] : cases)
        EXPECT_EQ(DecodeKeys(bytes), keys) << testing::PrintToString(std::string(bytes));
}

TEST(StatusLine, ShowsStateTrackTimesBarDiscAndVolume) {
    PlayerView view;
    view.state = PlayState::Paused;
    view.track = 2;
    view.trackNumber = 6;  // a disc numbered from 5
    view.lastTrackNumber = 9;
    view.times = {375, 375, 750, 1125, 1875, 3000};  // 5 s into a 10 s track
    view.playedFrames = 1125;                        // 15 s into 36 s of chosen tracks
    view.planFrames = 2700;
    view.volume = {128, 255, 0, 0};
    EXPECT_EQ(FormatStatusLine(view),
              "paused    track 6/9  0:05 / 0:10  [##########----------]  total 0:15 / 0:36  vol L 100% R 50%");
    EXPECT_EQ(ProgressBar(0, 0, 4), "----");
    EXPECT_EQ(ProgressBar(9, 3, 4), "####");
}

TEST(ClosestName, SuggestsATypoButNotAStranger) {
    const std::vector<std::string> options{"--image", "--drive", "--from", "--to", "--json", "--output"};
    EXPECT_EQ(ClosestName("--fro", options), "--from");
    EXPECT_EQ(ClosestName("--imgae", options), "--image");
    EXPECT_EQ(ClosestName("--out", options), "--output");
    EXPECT_EQ(ClosestName("--verbose", options), "");
    EXPECT_EQ(ClosestName("plya", {"play", "render", "toc"}), "play");
}

}  // namespace
}  // namespace tunavox::tool
