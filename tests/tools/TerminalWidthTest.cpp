// What the terminal player fits to the terminal's width: the columns UTF-8
// text takes, the status line at widths from 20 to 160 columns, and the
// line of keys.
#include "tools/tunavox/DisplayWidth.h"
#include "tools/tunavox/KeyHint.h"
#include "tools/tunavox/StatusLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace tunavox::tool {
namespace {

constexpr std::size_t kWidths[] = {20, 40, 60, 80, 160};

TEST(DisplayWidth, CountsColumnsNotBytes) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"", 0},
        {"track", 5},
        {"caf\u00e9", 4},     // e with acute accent as one character
        {"cafe\u0301", 4},    // e followed by a combining acute accent
        {"\u65e5\u672c", 4},  // two CJK ideographs, two columns each
        {"\uff21", 2},        // fullwidth A
        {"\U0001f600", 2},    // an emoji
        {"a\u200bb", 2},      // a zero width space between two letters
        {"\u1100\u1161", 2},  // a Hangul syllable written as two jamo
        {"\u05e9\u05b8", 1},  // a Hebrew letter with a vowel point
        {"\xff", 1},          // not UTF-8: one replacement character
        {"\xc0\xaf", 2},      // an overlong slash: two bytes that are not UTF-8
        {"\xed\xa0\x80", 3},  // a surrogate: three bytes that are not UTF-8
    };
    for (const auto& [text, columns] : cases)
        EXPECT_EQ(DisplayWidth(text), columns) << testing::PrintToString(std::string(text));
}

TEST(DisplayWidth, CutKeepsWholeCharactersWithTheirMarks) {
    const std::tuple<std::string_view, std::size_t, std::string_view> cases[] = {
        {"\u65e5\u672c\u8a9e", 5, "\u65e5\u672c"},  // a wide character is not halved
        {"cafe\u0301!", 4, "cafe\u0301"},           // the accent stays with its letter
        {"cafe\u0301!", 3, "caf"},
        {"\U0001f600x", 1, ""},
        {"track", 10, "track"},
    };
    for (const auto& [text, columns, cut] : cases) {
        EXPECT_EQ(CutToWidth(text, columns), cut) << testing::PrintToString(std::string(text)) << " in " << columns;
    }
}

// The parts the status line may leave out, in the order it leaves them out.
struct OptionalParts {
    std::string bar, totalTime, volume;
};

struct ViewCase {
    const char* name;
    PlayerView view;
    OptionalParts parts;
};

PlayerView View(PlayState state, unsigned track, unsigned lastTrack, TitleTimeRecord times, VolumeRecord volume) {
    PlayerView view;
    view.state = state;
    view.track = view.trackNumber = track;
    view.lastTrackNumber = lastTrack;
    view.times = times;
    view.playedFrames = times.DiscPosition;
    view.planFrames = times.DiscLength;
    view.volume = volume;
    return view;
}

const ViewCase kViews[] = {
    {"5 s into a 10 s track, 15 s into 40 s",
     View(PlayState::Paused, 2, 5, {375, 375, 750, 1125, 1875, 3000}, {128, 255, 0, 0}),
     {"[##########----------]", "total 0:15 / 0:40", "vol L 100% R 50%"}},
    {"late in a long disc",
     View(PlayState::Playing, 12, 15, {90000, 0, 90000, 300000, 0, 300000}, {255, 255, 0, 0}),
     {"[####################]", "total 66:40 / 66:40", "vol L 100% R 100%"}},
};

bool Shows(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST(StatusLine, FitsEveryWidthLeavingOutPartsInOrder) {
    for (const ViewCase& viewCase : kViews) {
        const OptionalParts& parts = viewCase.parts;
        const std::string whole = FormatStatusLine(viewCase.view);
        for (const std::size_t width : kWidths) {
            const std::string line = FitStatusLine(viewCase.view, width);
            SCOPED_TRACE(std::string(viewCase.name) + " in " + std::to_string(width) + " columns: " + line);
            EXPECT_LE(DisplayWidth(line), width);
            if (DisplayWidth(whole) <= width) {
                EXPECT_EQ(line, whole);
            }
            const bool shown[] = {Shows(line, parts.bar), Shows(line, parts.totalTime), Shows(line, parts.volume)};
            EXPECT_TRUE(std::is_sorted(std::begin(shown), std::end(shown)))
                << "the bar goes first, then the total time, then the volume";
            EXPECT_EQ(line.rfind(std::string(StateName(viewCase.view.state)), 0), 0u) << "the state comes first";
        }
    }
}

TEST(StatusLine, KeepsWhatFitsAtEachWidth) {
    const ViewCase& paused = kViews[0];
    const struct {
        std::size_t width;
        bool bar, totalTime, volume;
    } cases[] = {
        {160, true, true, true},   {80, false, true, true},   {60, false, false, true},
        {40, false, false, false}, {20, false, false, false},
    };
    for (const auto& expected : cases) {
        const std::string line = FitStatusLine(paused.view, expected.width);
        SCOPED_TRACE(std::to_string(expected.width) + " columns: " + line);
        EXPECT_EQ(Shows(line, paused.parts.bar), expected.bar);
        EXPECT_EQ(Shows(line, paused.parts.totalTime), expected.totalTime);
        EXPECT_EQ(Shows(line, paused.parts.volume), expected.volume);
        EXPECT_TRUE(Shows(line, "track 2/5"));
    }
    EXPECT_TRUE(Shows(FitStatusLine(paused.view, 40), "0:05 / 0:10"));
}

TEST(StatusLine, CutAsALastResortLeavesNoWordHalved) {
    const PlayerView& view = kViews[0].view;
    EXPECT_EQ(FitStatusLine(view, 20), "paused    track 2/5");
    EXPECT_EQ(FitStatusLine(view, 24), "paused    track 2/5") << "no time cut short to 0:0";
    EXPECT_EQ(FitStatusLine(view, 27), "paused    track 2/5  0:05");
    EXPECT_EQ(FitStatusLine(view, 8), "paused");
}

TEST(StatusLine, ANoteOutlastsTheOptionalParts) {
    const PlayerView& view = kViews[0].view;
    EXPECT_TRUE(FormatStatusLine(view, "no next track").ends_with("R 50%  (no next track)"));
    EXPECT_EQ(FitStatusLine(view, 60, "no next track"), "paused    track 2/5  0:05 / 0:10  (no next track)");
}

TEST(KeyHint, BreaksBetweenKeysAtEachWidth) {
    const std::vector<std::string> oneLine = KeyHintLines(1000);
    ASSERT_EQ(oneLine.size(), 1u);
    const std::size_t widestKey = DisplayWidth("keys: space pause/resume,");
    for (const std::size_t width : kWidths) {
        const std::vector<std::string> lines = KeyHintLines(width);
        SCOPED_TRACE(std::to_string(width) + " columns: " + testing::PrintToString(lines));
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(DisplayWidth(line), width);
            joined += (joined.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(joined, oneLine.front()) << "no key or word is split or lost";
        if (width < widestKey) continue;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), ',') << "a key was split";
    }
    EXPECT_EQ(KeyHintLines(160).size(), 1u);
}

}  // namespace
}  // namespace tunavox::tool
