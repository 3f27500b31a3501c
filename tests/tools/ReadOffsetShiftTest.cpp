// The read offset on a disc whose every frame carries its own position:
// the corrected stream holds read[i + offset] at i, silence beyond the
// audio's edges, whatever pieces the audio arrives in.
#include "tools/tunavox/ReadOffsetShift.h"

#include <gtest/gtest.h>

#include <vector>

namespace tunavox::tool {
namespace {

// A frame whose left and right samples name its position (from 1, so that
// silence differs from every frame).
void PutFrame(std::vector<std::int16_t>& samples, std::int64_t position) {
    samples.push_back(std::int16_t((position + 1) & 0x7fff));
    samples.push_back(std::int16_t((position + 1) >> 15));
}

struct ShiftCase {
    const char* name;
    SectorRange range;
    int offset;
    SectorRange expectedRead;
    std::size_t piece;  // frames in each piece the player hands over
};

std::ostream& operator<<(std::ostream& out, const ShiftCase& c) { return out << c.name; }

constexpr SectorRange kAudio{0, 40};  // the disc's audio sectors

class ReadOffsetShiftTest : public testing::TestWithParam<ShiftCase> {};

TEST_P(ReadOffsetShiftTest, HandsOnTheShiftedFramesAndSilenceBeyondTheAudio) {
    const ShiftCase& c = GetParam();
    const SectorRange read = SectorsToRead(c.range, c.offset, kAudio);
    EXPECT_EQ(read.start, c.expectedRead.start);
    EXPECT_EQ(read.end, c.expectedRead.end);

    std::vector<std::int16_t> delivered;
    std::vector<std::int16_t> corrected;
    ReadOffsetShift shift(read, c.range, c.offset, [&corrected](std::span<const std::int16_t> samples) {
        corrected.insert(corrected.end(), samples.begin(), samples.end());
    });
    for (std::int64_t p = read.start * kSamplesPerSector; p < read.end * kSamplesPerSector; ++p) PutFrame(delivered, p);
    for (std::size_t at = 0; at < delivered.size(); at += 2 * c.piece) {
        shift.Samples(std::span(delivered).subspan(at, std::min(2 * c.piece, delivered.size() - at)));
    }

    std::vector<std::int16_t> expected;
    for (std::int64_t i = c.range.start * kSamplesPerSector; i < c.range.end * kSamplesPerSector; ++i) {
        const std::int64_t source = i + c.offset;
        if (source >= kAudio.start * kSamplesPerSector && source < kAudio.end * kSamplesPerSector) {
            PutFrame(expected, source);
        } else {
            expected.insert(expected.end(), {0, 0});
        }
    }
    ASSERT_EQ(corrected.size(), expected.size());
    EXPECT_TRUE(corrected == expected);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ReadOffsetShiftTest,
                         testing::Values(ShiftCase{"none", {10, 20}, 0, {10, 20}, 588},
                                         ShiftCase{"+6 inside", {10, 20}, 6, {10, 21}, 587},
                                         ShiftCase{"+588 inside", {10, 20}, 588, {10, 21}, 1000},
                                         ShiftCase{"+667 inside", {10, 20}, 667, {10, 22}, 13},
                                         ShiftCase{"+6 at the end", {30, 40}, 6, {30, 40}, 588},
                                         ShiftCase{"+1776 near the end", {30, 39}, 1776, {30, 40}, 401},
                                         ShiftCase{"-6 inside", {10, 20}, -6, {9, 20}, 587},
                                         ShiftCase{"-1164 inside", {10, 20}, -1164, {8, 20}, 300},
                                         ShiftCase{"-6 at the start", {0, 10}, -6, {0, 10}, 588},
                                         ShiftCase{"-1164 near the start", {1, 10}, -1164, {0, 10}, 77}));

}  // namespace
}  // namespace tunavox::tool
