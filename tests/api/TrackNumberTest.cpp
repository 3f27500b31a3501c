// GetTrackNumber over tables of contents of several shapes.
#include "api/TrackNumber.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using tunavox::TocRecord;

// Builds small tables of contents and checks which track number a frame is given, one table row
// per test. A table with n tracks lists n starts and then the lead-out, and the count is passed
// separately so that it can disagree with the number of entries.
TocRecord Toc(UBYTE trackCount, std::initializer_list<ULONG> starts) {
    TocRecord toc{};
    toc.TrackCount = trackCount;
    std::size_t entry = 0;
    for (ULONG start : starts) toc.StartLBA[entry++] = start;
    return toc;
}

// One lookup; track is the expected number, counted from 1, with 0 for a frame in no track.
struct TrackCase {
    const char* what;
    TocRecord toc{};
    ULONG frame;
    ULONG track;
};

class TrackNumber : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackNumber, FindsTheTrackThatHoldsTheFrame) {
    const TrackCase& c = GetParam();
    EXPECT_EQ(GetTrackNumber(&c.toc, c.frame), c.track) << c.what;
}

const TocRecord kTwoTracks = Toc(2, {0, 300, 750});
const TocRecord kFirstAt150 = Toc(2, {150, 300, 750});
// Fills all 100 entries: 99 starts and the lead-out at 990. Track 99 thus holds frames 980 to 989.
TocRecord NinetyNineTracks() {
    TocRecord toc{};
    toc.TrackCount = 99;
    for (ULONG i = 0; i < 100; ++i) toc.StartLBA[i] = 10 * i;
    return toc;
}

// With entries 0, 500, 300, 900, frame 400 lies in both 0 to 499 and 300 to 899, and track 1 wins.
// Frame 600 skips the empty interval from 500 to 300 and lands in track 3.
INSTANTIATE_TEST_SUITE_P(
    Tables, TrackNumber,
    ::testing::Values(
        TrackCase{"first frame of track 1", kTwoTracks, 0, 1}, TrackCase{"last frame of track 1", kTwoTracks, 299, 1},
        TrackCase{"first frame of track 2", kTwoTracks, 300, 2}, TrackCase{"last frame of track 2", kTwoTracks, 749, 2},
        TrackCase{"the lead-out", kTwoTracks, 750, 0}, TrackCase{"beyond the lead-out", kTwoTracks, 0xFFFFFFFF, 0},
        TrackCase{"below a first track at 150", kFirstAt150, 100, 0},
        TrackCase{"the start of a first track at 150", kFirstAt150, 150, 1},
        TrackCase{"a disc without tracks", Toc(0, {150}), 150, 0},
        TrackCase{"a disc without tracks, frame 0", Toc(0, {0}), 0, 0},
        // Entries that do not rise: the first interval holding the frame wins,
        // and an empty interval holds nothing.
        TrackCase{"falling entries, inside track 1", Toc(3, {0, 500, 300, 900}), 400, 1},
        TrackCase{"falling entries, past track 1", Toc(3, {0, 500, 300, 900}), 600, 3},
        // Only TrackCount + 1 entries are read.
        TrackCase{"entries past the lead-out are not read", Toc(2, {0, 300, 750, 2000}), 800, 0},
        TrackCase{"the 99th track", NinetyNineTracks(), 985, 99},
        TrackCase{"the lead-out of 99 tracks", NinetyNineTracks(), 990, 0}));

}  // namespace
