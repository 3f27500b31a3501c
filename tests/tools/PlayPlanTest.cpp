// Choosing what to play: TRACKS and MSF as typed, and the runs of audio
// that a disc's layout makes of them.
#include "FakePlayer.h"
#include "system/devices/drive/MmcCommands.h"
#include "tools/tunavox/DiscQueries.h"
#include "tools/tunavox/PlayPlan.h"

#include <gtest/gtest.h>

namespace tunavox::tool {
namespace {

// The outer optional says whether the text is accepted, the inner ones whether each end was given:
// 3- is accepted with its last end open, which is not the same as being refused.
struct TracksCase {
    const char* text;
    std::optional<std::pair<std::optional<unsigned>, std::optional<unsigned>>> span;  // none: refused
};

TEST(PlayPlan, TracksAsTyped) {
    const TracksCase cases[] = {
        {"", std::pair{std::nullopt, std::nullopt}},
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
    // The frame is (minutes x 60 + seconds) x 75 + frames - 150: 01:00:00 gives 4500 - 150 = 4350,
    // and 00:04 leaves the frames at zero and gives 300 - 150 = 150. 00:01:74 would be -1, which
    // lies before the first address, so it is refused like 60 seconds or 75 frames.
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
            // Eight characters are the full form. The short 00:04 is left out of the way back,
            // since FormatMsf is expected to write all three fields.
            if (std::string(text).size() == 8) {
                EXPECT_EQ(FormatMsf(*frames + kMsfLbaOffset), text);
            }
        } else {
            EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        }
    }
}

// For choices that must succeed. A refused one is reported with its message and becomes an empty
// plan, so the caller's comparison fails instead of std::get throwing.
PlayPlan Planned(const DiscLayout& disc, TrackSpan span, std::optional<std::uint32_t> from = {},
                 std::optional<std::uint32_t> to = {}) {
    auto plan = MakePlan(disc, span, from, to);
    EXPECT_TRUE(std::holds_alternative<PlayPlan>(plan)) << std::get<PlanError>(plan).message;
    return std::holds_alternative<PlayPlan>(plan) ? std::get<PlayPlan>(plan) : PlayPlan{};
}

// Each run becomes {start, end, first track, last track} so that gtest can compare and print it.
// The end is the frame after the last one played, so end - start is the run's length.
std::vector<std::vector<std::uint32_t>> Runs(const PlayPlan& plan) {
    std::vector<std::vector<std::uint32_t>> runs;
    for (const PlayRun& run : plan.runs) runs.push_back({run.start, run.end, run.firstTrack, run.lastTrack});
    return runs;
}

TEST(PlayPlan, DataTracksAreSkippedAndSplitTheRuns) {
    // data, audio, audio, data, audio (the layout of a mixed-mode disc with a data track inside)
    DiscLayout disc{MakeToc({0, 4650, 6000, 9300, 12000}, 15000, {1, 4})};
    // Tracks 2 and 3 touch and form one run from 4650 to 9300; data track 4 ends it, and track 5
    // makes the second run up to the lead-out at 15000.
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
    // Track 3 begins at 41400 and opens the last session, so the gap of 11400 frames comes off and
    // track 2 ends at 30000. Track 1 is followed by a track of its own session and simply ends
    // where that one starts.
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
    // 5000 lies inside track 2 and 13000 inside track 5, so the first run loses its beginning and
    // the second its end, while the track numbers stay.
    EXPECT_EQ(Runs(Planned(disc, {}, 5000, 13000)),
              (std::vector<std::vector<std::uint32_t>>{{5000, 9300, 2, 3}, {12000, 13000, 5, 5}}));
    EXPECT_EQ(Runs(Planned(disc, {3, 3}, 7000)), (std::vector<std::vector<std::uint32_t>>{{7000, 9300, 3, 3}}));
}

TEST(PlayPlan, ChoicesOutsideTheDiscOrWithoutAudioAreRefused) {
    // Two audio tracks and a data track; the audio of track 2 ends before the data track's pregap.
    DiscLayout disc{MakeToc({0, 4650, 6000}, 9000, {3})};
    disc.audioEnds[2] = 5850;
    // Audio hidden before track 1, which starts at 00:04:00; a data track inside.
    const DiscLayout hidden{MakeToc({150, 4650, 6000, 9300}, 12000, {3})};
    struct Case {
        const DiscLayout& disc;
        TrackSpan span;
        std::optional<std::uint32_t> from, to;
        const char* message;
        bool noAudio;
    };
    // Ranges stop before their end: 9000 is already too late for a `from`, while a `to` is refused
    // as past the end at 9001. Messages show addresses with the 150 frames added: 4650 + 150 =
    // 4800 frames, or 64 s, is 01:04:00. noAudio is set where the choice is on the disc but holds
    // data alone, as 6000 to 9300 does, which is exactly data track 3 of `hidden`; wrong numbers
    // and ranges leave it clear.
    const Case cases[] = {
        {disc, {4, 4}, {}, {}, "track 4 is not on the disc: it has tracks 1 to 3", false},
        {disc, {2, 5}, {}, {}, "track 5 is not on the disc", false},
        {disc, {3, 2}, {}, {}, "run backwards", false},
        {disc, {0, 2}, {}, {}, "track 0 is not on the disc", false},
        {disc, {3, 3}, {}, {}, "hold no audio, only data", true},
        {disc, {}, 9000, {}, "--from 02:02:00 lies past the disc's end at 02:02:00", false},
        {disc, {}, {}, 9001, "--to 02:02:01 lies past the disc's end at 02:02:00", false},
        {disc, {}, 5000, 4000, "--from must come before --to", false},
        {disc, {2, 2}, {}, 4000, "--to 00:55:25 ends before track 2 starts, at 01:04:00", false},
        {disc, {1, 1}, 4650, {}, "--from 01:04:00 starts after the audio of track 1 ends, at 01:04:00", false},
        {disc, {}, 5850, {}, "--from 01:20:00 starts after the audio of track 2 ends, at 01:20:00", false},
        {hidden, {}, 0, {}, "--from 00:02:00 lies before track 1, which starts at 00:04:00: audio before", false},
        {hidden, {}, {}, 150, "--to 00:04:00 ends before track 1 starts, at 00:04:00", false},
        {hidden, {}, 6000, 9300, "the chosen range holds no audio: it lies in data tracks or between sessions", true},
    };
    for (const Case& c : cases) {
        const auto plan = MakePlan(c.disc, c.span, c.from, c.to);
        ASSERT_TRUE(std::holds_alternative<PlanError>(plan)) << c.message;
        EXPECT_NE(std::get<PlanError>(plan).message.find(c.message), std::string::npos)
            << std::get<PlanError>(plan).message;
        EXPECT_EQ(std::get<PlanError>(plan).noAudio, c.noAudio) << c.message;
    }
}

TEST(PlayPlan, AudioBeforeADataTrackEndsWhereTheDriveSaid) {
    DiscLayout disc{MakeToc({0, 4650}, 9150, {2})};
    EXPECT_EQ(TrackEnd(disc, 1), 4650u);
    // audioEnds is indexed by track and overrules the start of the next track. The 150 frames from
    // 4500 to 4650 then belong to no run, and a `to` of 4600 inside them is not refused: the run
    // just ends at 4500.
    disc.audioEnds[1] = 4500;
    EXPECT_EQ(TrackEnd(disc, 1), 4500u);
    EXPECT_EQ(Runs(Planned(disc, {})), (std::vector<std::vector<std::uint32_t>>{{0, 4500, 1, 1}}));
    EXPECT_EQ(Runs(Planned(disc, {}, 100, 4600)), (std::vector<std::vector<std::uint32_t>>{{100, 4500, 1, 1}}));
}

TEST(PlayPlan, TracksAreChosenByTheDiscsOwnNumbers) {
    // A disc whose first track is number 4.
    DiscLayout disc{MakeToc({0, 150}, 302)};
    disc.firstTrackNumber = 4;
    // The typed numbers are the disc's own, but a run counts its tracks from 1: typing 5 gives the
    // second track, from 150 to 302.
    EXPECT_EQ(Runs(Planned(disc, {5, 5})), (std::vector<std::vector<std::uint32_t>>{{150, 302, 2, 2}}));
    EXPECT_EQ(Runs(Planned(disc, {4, std::nullopt})), (std::vector<std::vector<std::uint32_t>>{{0, 302, 1, 2}}));
    const auto refused = MakePlan(disc, {1, 1}, {}, {});
    ASSERT_TRUE(std::holds_alternative<PlanError>(refused));
    EXPECT_EQ(std::get<PlanError>(refused).message, "track 1 is not on the disc: it has tracks 4 to 5");
}

// Several spans joined by commas: the tracks left out between them split the
// runs as a data track does, and spans that meet join into one run.
TEST(PlayPlan, SeveralSpansMakeARunEachUnlessTheyMeet) {
    DiscLayout disc{MakeToc({0, 1000, 2000, 3000, 4000, 5000}, 6000, {6})};
    const auto plan = [&disc](const std::string& typed, std::optional<std::uint32_t> from = {}) {
        const auto spans = ParseTrackChoice(typed);
        EXPECT_TRUE(std::holds_alternative<std::vector<TrackSpan>>(spans)) << typed;
        return PlanTracks(disc, std::get<std::vector<TrackSpan>>(spans), from, {});
    };
    using Runs_ = std::vector<std::vector<std::uint32_t>>;
    EXPECT_EQ(Runs(std::get<PlayPlan>(plan("1,3"))), (Runs_{{0, 1000, 1, 1}, {2000, 3000, 3, 3}}));
    EXPECT_EQ(Runs(std::get<PlayPlan>(plan("1,2-3"))), (Runs_{{0, 3000, 1, 3}}));
    EXPECT_EQ(Runs(std::get<PlayPlan>(plan("2,4-"))), (Runs_{{1000, 2000, 2, 2}, {3000, 5000, 4, 5}}));
    // Tracks 1 and 3 were not chosen and are not listed; track 6 falls inside the open span 4- and
    // is data, so it counts as skipped.
    EXPECT_EQ(std::get<PlayPlan>(plan("2,4-")).skippedDataTracks, (std::vector<unsigned>{6}));
    EXPECT_EQ(Runs(std::get<PlayPlan>(plan("1,3,5", 2500))), (Runs_{{2500, 3000, 3, 3}, {4000, 5000, 5, 5}}));
    // These texts are well formed and pass ParseTrackChoice; the order and the numbers are judged
    // by PlanTracks. In 1-3,3 the second span starts where the first one ends, at track 3, and a
    // track may not be chosen twice.
    for (const auto& [typed, message] :
         {std::pair{"3,1", "the tracks of a choice must rise: track 1 comes after track 3"},
          std::pair{"1-3,3", "track 3 comes after track 3"}, std::pair{"1,7", "track 7 is not on the disc"}}) {
        const auto refused = plan(typed);
        ASSERT_TRUE(std::holds_alternative<PlanError>(refused)) << typed;
        EXPECT_NE(std::get<PlanError>(refused).message.find(message), std::string::npos)
            << std::get<PlanError>(refused).message;
    }
    // Mistakes in the text itself are found earlier, by ParseTrackChoice, without a disc.
    for (const char* typed : {"1,", ",3", "1,,3", "1;3", "1,x"}) {
        const auto parsed = ParseTrackChoice(typed);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << typed;
        EXPECT_NE(std::get<std::string>(parsed).find("several joined by commas: 1,3-5"), std::string::npos);
    }
}

TEST(DiscQueries, LastSessionStartComesFromAMultiSessionReply) {
    // READ TOC format 1: length 10, sessions 1 to 2, the last session's first track 3 at LBA 41400.
    const std::uint8_t twoSessions[] = {0, 10, 1, 2, 0, 0x14, 3, 0, 0, 0, 0xA1, 0xB8};
    // The address is the last four bytes, high byte first: 0xA1B8 is 41400.
    EXPECT_EQ(LastSessionStart(twoSessions), 41400u);
    const std::uint8_t oneSession[] = {0, 10, 1, 1, 0, 0x10, 1, 0, 0, 0, 0, 0};
    EXPECT_FALSE(LastSessionStart(oneSession));
    // Eight bytes end just before the address.
    EXPECT_FALSE(LastSessionStart(std::span(twoSessions).first(8)));
}

TEST(DiscQueries, FirstTrackNumberComesFromTheTableHeader) {
    const std::uint8_t fromFour[] = {0, 26, 4, 5};
    EXPECT_EQ(FirstTrackNumber(fromFour), 4u);
    const std::uint8_t none[] = {0, 2, 0, 0};
    // A first track of 0 is no track number. The three bytes below are refused even though the one
    // asked for is among them, since the four-byte header must be whole.
    EXPECT_FALSE(FirstTrackNumber(none));
    EXPECT_FALSE(FirstTrackNumber(std::span(fromFour).first(3)));
}

TEST(DiscQueries, SenseNamesARefusedFrameOnlyWhenValid) {
    using Bytes = std::vector<std::uint8_t>;
    // The cases with VALID clear differ from the valid ones in that bit alone, so the missing
    // answer comes from the bit and not from the address, which is still there. Empty, short and
    // vendor-specific sense must give nothing as well.
    const std::pair<Bytes, std::optional<std::uint32_t>> cases[] = {
        // Fixed format, VALID set: ILLEGAL MODE FOR THIS TRACK at LBA 4500.
        {{0xF0, 0, 0x05, 0, 0, 0x11, 0x94, 10, 0, 0, 0, 0, 0x64, 0}, 4500},
        {{0x70, 0, 0x05, 0, 0, 0x11, 0x94, 10, 0, 0, 0, 0, 0x64, 0}, std::nullopt},  // VALID clear
        {{0xF0, 0, 0x05, 0, 0}, std::nullopt},                                       // cut short
        // Descriptor format: an information descriptor, VALID set, LBA 4500.
        {{0x72, 0x05, 0x64, 0, 0, 0, 0, 12, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x94}, 4500},
        {{0x72, 0x05, 0x64, 0, 0, 0, 0, 12, 0x00, 0x0A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x94}, std::nullopt},
        {{0x7F, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},  // vendor format
        {{}, std::nullopt},
    };
    for (const auto& [sense, frame] : cases) EXPECT_EQ(drive::mmc::SenseInformation(sense), frame);
}

}  // namespace
}  // namespace tunavox::tool
