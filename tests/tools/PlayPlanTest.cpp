// Choosing what to play: TRACKS and MSF as typed, and the runs of audio
// that a disc's layout makes of them.
#include "FakePlayer.h"
#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/SessionInfo.h"

#include <gtest/gtest.h>

namespace tunavox::tool {
namespace {

struct TracksCase {
    const char* text;
    std::optional<std::pair<unsigned, std::optional<unsigned>>> span;  // none: refused
};

TEST(PlayPlan, TracksAsTyped) {
    const TracksCase cases[] = {
        {"", std::pair{1u, std::nullopt}},
        {"3", std::pair{3u, 3u}},
        {"3-5", std::pair{3u, 5u}},
        {"3-", std::pair{3u, std::nullopt}},
        {"-5", std::nullopt},
        {"3-x", std::nullopt},
        {"three", std::nullopt},
        {"3 5", std::nullopt},
        {"3--5", std::nullopt},
    };
    for (const TracksCase& c : cases) {
        const auto parsed = ParseTracks(c.text);
        if (!c.span) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
            EXPECT_NE(std::get<std::string>(parsed).find("use 3, 3-5 or 3-"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TrackSpan>(parsed)) << c.text;
        EXPECT_EQ(std::get<TrackSpan>(parsed).first, c.span->first) << c.text;
        EXPECT_EQ(std::get<TrackSpan>(parsed).last, c.span->second) << c.text;
    }
}

TEST(PlayPlan, MsfAddressesAsTheTableOfContentsShowsThem) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"00:02:00", 0},  {"00:02:01", 1},  {"01:00:00", 4350}, {"00:04", 150}, {"72:00:74", 72 * 4500 + 74 - 150},
        {"00:01:74", {}}, {"00:60:00", {}}, {"00:02:75", {}},   {"2", {}},      {"a:b:c", {}},
        {"00:02:", {}},
    };
    for (const auto& [text, frames] : cases) {
        const auto parsed = ParseMsf(text);
        if (frames) {
            ASSERT_TRUE(std::holds_alternative<std::uint32_t>(parsed)) << text;
            EXPECT_EQ(std::get<std::uint32_t>(parsed), *frames) << text;
            if (std::string(text).size() == 8) {
                EXPECT_EQ(FormatMsf(*frames + kMsfLbaOffset), text);
            }
        } else {
            EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        }
    }
}

PlayPlan Planned(const DiscLayout& disc, TrackSpan span, std::optional<std::uint32_t> from = {},
                 std::optional<std::uint32_t> to = {}) {
    auto plan = MakePlan(disc, span, from, to);
    EXPECT_TRUE(std::holds_alternative<PlayPlan>(plan)) << std::get<PlanError>(plan).message;
    return std::holds_alternative<PlayPlan>(plan) ? std::get<PlayPlan>(plan) : PlayPlan{};
}

std::vector<std::vector<std::uint32_t>> Runs(const PlayPlan& plan) {
    std::vector<std::vector<std::uint32_t>> runs;
    for (const PlayRun& run : plan.runs) runs.push_back({run.start, run.end, run.firstTrack, run.lastTrack});
    return runs;
}

TEST(PlayPlan, DataTracksAreSkippedAndSplitTheRuns) {
    // data, audio, audio, data, audio (the layout of a mixed-mode disc with a data track inside)
    DiscLayout disc{MakeToc({0, 4650, 6000, 9300, 12000}, 15000, {1, 4})};
    const PlayPlan plan = Planned(disc, {});
    EXPECT_EQ(Runs(plan), (std::vector<std::vector<std::uint32_t>>{{4650, 9300, 2, 3}, {12000, 15000, 5, 5}}));
    EXPECT_EQ(plan.skippedDataTracks, (std::vector<unsigned>{1, 4}));
    EXPECT_EQ(plan.Frames(), 4650u + 3000u);
    EXPECT_EQ(plan.RunOfTrack(3), 0u);
    EXPECT_EQ(plan.RunOfTrack(5), 1u);
    EXPECT_FALSE(plan.RunOfTrack(4));

    EXPECT_EQ(Runs(Planned(disc, {3, std::nullopt})),
              (std::vector<std::vector<std::uint32_t>>{{6000, 9300, 3, 3}, {12000, 15000, 5, 5}}));
    EXPECT_EQ(Runs(Planned(disc, {2, 2})), (std::vector<std::vector<std::uint32_t>>{{4650, 6000, 2, 2}}));
}

TEST(PlayPlan, EnhancedCdAudioEndsBeforeTheSecondSession) {
    // Two audio tracks in the first session; the data track of the second
    // session starts 11,400 frames after the first session's audio ends.
    const std::uint32_t audioEnd = 30000;
    const std::uint32_t dataStart = audioEnd + kSessionGapFrames;
    DiscLayout disc{MakeToc({0, 15000, dataStart}, dataStart + 5000, {3}), dataStart};
    EXPECT_EQ(TrackEnd(disc, 2), audioEnd);
    EXPECT_EQ(TrackEnd(disc, 1), 15000u);
    const PlayPlan plan = Planned(disc, {});
    EXPECT_EQ(Runs(plan), (std::vector<std::vector<std::uint32_t>>{{0, audioEnd, 1, 2}}));
    EXPECT_EQ(plan.skippedDataTracks, (std::vector<unsigned>{3}));

    // The same table from a single-session drive: the track runs to the data track.
    disc.lastSessionStart.reset();
    EXPECT_EQ(TrackEnd(disc, 2), dataStart);
}

TEST(PlayPlan, RangeCutsTheRuns) {
    DiscLayout disc{MakeToc({0, 4650, 6000, 9300, 12000}, 15000, {1, 4})};
    EXPECT_EQ(Runs(Planned(disc, {}, 5000, 13000)),
              (std::vector<std::vector<std::uint32_t>>{{5000, 9300, 2, 3}, {12000, 13000, 5, 5}}));
    EXPECT_EQ(Runs(Planned(disc, {3, 3}, 7000)), (std::vector<std::vector<std::uint32_t>>{{7000, 9300, 3, 3}}));
}

TEST(PlayPlan, ChoicesOutsideTheDiscOrWithoutAudioAreRefused) {
    DiscLayout disc{MakeToc({0, 4650, 6000}, 9000, {3})};
    struct Case {
        TrackSpan span;
        std::optional<std::uint32_t> from, to;
        const char* message;
        bool noAudio;
    };
    const Case cases[] = {
        {{4, 4}, {}, {}, "track 4 is not on the disc: it has tracks 1 to 3", false},
        {{2, 5}, {}, {}, "track 5 is not on the disc", false},
        {{3, 2}, {}, {}, "run backwards", false},
        {{0, 2}, {}, {}, "track 0 is not on the disc", false},
        {{3, 3}, {}, {}, "hold no audio, only data", true},
        {{}, 9000, {}, "--from 02:02:00 lies outside the disc (the disc runs from 00:02:00 to 02:02:00)", false},
        {{}, 5000, 4000, "--from must come before --to", false},
        {{}, 6000, 9000, "the chosen range holds no audio", true},
    };
    for (const Case& c : cases) {
        const auto plan = MakePlan(disc, c.span, c.from, c.to);
        ASSERT_TRUE(std::holds_alternative<PlanError>(plan)) << c.message;
        EXPECT_NE(std::get<PlanError>(plan).message.find(c.message), std::string::npos)
            << std::get<PlanError>(plan).message;
        EXPECT_EQ(std::get<PlanError>(plan).noAudio, c.noAudio) << c.message;
    }
}

TEST(SessionInfo, LastSessionStartComesFromAMultiSessionReply) {
    // READ TOC format 1: length 10, sessions 1 to 2, the last session's first track 3 at LBA 41400.
    const std::uint8_t twoSessions[] = {0, 10, 1, 2, 0, 0x14, 3, 0, 0, 0, 0xA1, 0xB8};
    EXPECT_EQ(LastSessionStart(twoSessions), 41400u);
    const std::uint8_t oneSession[] = {0, 10, 1, 1, 0, 0x10, 1, 0, 0, 0, 0, 0};
    EXPECT_FALSE(LastSessionStart(oneSession));
    EXPECT_FALSE(LastSessionStart(std::span(twoSessions).first(8)));
}

}  // namespace
}  // namespace tunavox::tool
