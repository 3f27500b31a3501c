// A rip's checksums on the sample files whose AccurateRip and CRC-32 values
// are published (at every place a track can have on a disc), and the
// recorded AccurateRip replies read to their published confidences and
// matched track by track; broken and foreign replies are refused with their
// reason.
#include "tools/tunavox/AccurateRipReply.h"
#include "tools/tunavox/ChecksumConsumer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tunavox::tool {
namespace {

constexpr std::size_t kWavHeaderBytes = 44;

std::filesystem::path DataFolder() {
    return std::filesystem::path(std::getenv("TUNAVOX_SOURCE_DIR")) / "tests" / "tools" / "accuraterip";
}

std::string ReadFile(const std::string& name) {
    std::ifstream file(DataFolder() / name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

// The PCM of a 16-bit stereo WAV file, as host-order samples.
std::vector<std::int16_t> SamplesOf(const std::string& name) {
    const std::string bytes = ReadFile(name);
    std::vector<std::int16_t> samples;
    for (std::size_t at = kWavHeaderBytes; at + 1 < bytes.size(); at += 2)
        samples.push_back(std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8));
    return samples;
}

}  // namespace

void PrintTo(const TrackChecksums& sums, std::ostream* out) {
    char text[96];
    std::snprintf(text, sizeof text, "v1 %08x v2 %08x crc32 %08x skip-zero %08x, %llu frames",
                  unsigned(sums.accurateRipV1), unsigned(sums.accurateRipV2), unsigned(sums.crc32),
                  unsigned(sums.crc32SkipZero), static_cast<unsigned long long>(sums.frames));
    *out << text;
}

namespace {

struct ChecksumCase {
    const char* file;
    AudioPosition position;
    TrackChecksums expected;
};

std::ostream& operator<<(std::ostream& out, const ChecksumCase& c) {
    return out << c.file << " as track " << c.position.index << " of " << c.position.count;
}

constexpr std::uint64_t kSampleFrames = 44100;

class TrackChecksumsTest : public testing::TestWithParam<ChecksumCase> {};

// The whole track at once, and the same in pieces of 587 frames that
// straddle the edges of the counted window: both give the published sums.
TEST_P(TrackChecksumsTest, GivesThePublishedValues) {
    const ChecksumCase& c = GetParam();
    const std::vector<std::int16_t> samples = SamplesOf(c.file);
    ASSERT_EQ(samples.size(), 2 * kSampleFrames);
    TrackChecksummer whole(c.position, kSampleFrames);
    whole.Add(samples);
    EXPECT_EQ(whole.Result(), c.expected);

    ChecksumConsumer consumer;
    consumer.BeginTrack({.number = 3, .frames = 75, .audioIndex = c.position.index, .audioCount = c.position.count});
    for (std::size_t at = 0; at < samples.size(); at += 2 * 587)
        consumer.Samples(std::span(samples).subspan(at, std::min<std::size_t>(2 * 587, samples.size() - at)));
    consumer.EndTrack(true);
    ASSERT_EQ(consumer.Tracks().size(), 1u);
    EXPECT_EQ(consumer.Tracks()[0].sums, c.expected);
    EXPECT_TRUE(consumer.Tracks()[0].complete);
}

constexpr TrackChecksums Sample(std::uint32_t v1, std::uint32_t v2) {
    return {v1, v2, 0x8ce80129, 0x2d5000dc, kSampleFrames};
}
constexpr TrackChecksums kSilence{0, 0, 0x769282bb, 0, kSampleFrames};

INSTANTIATE_TEST_SUITE_P(PublishedFiles, TrackChecksumsTest,
                         testing::Values(ChecksumCase{"sample.wav", {1, 1}, Sample(0xf43f9174, 0x0ae7c6f9)},
                                         ChecksumCase{"sample.wav", {1, 99}, Sample(0x9d6c90ec, 0xb775893e)},
                                         ChecksumCase{"sample.wav", {10, 99}, Sample(0x3c8dd1d2, 0x56bba272)},
                                         ChecksumCase{"sample.wav", {99, 99}, Sample(0x9360d25a, 0xaa2de02d)},
                                         ChecksumCase{"silence.wav", {1, 1}, kSilence},
                                         ChecksumCase{"silence.wav", {1, 99}, kSilence},
                                         ChecksumCase{"silence.wav", {10, 99}, kSilence},
                                         ChecksumCase{"silence.wav", {99, 99}, kSilence}));

// The skip-zero CRC equals the plain CRC of the same samples with the zeros
// taken out, wherever a zero stands among samples whose bits come near 0
// (1, 256, -1, the most negative), in a piece whose length is no multiple
// of four samples, and with no zero at all.
// Tracks far longer than the consumer holds at once, in the pieces a render
// hands over: each track's sums are those of the track summed directly, in
// order, and a track the stream left without its end is there, incomplete.
TEST(ChecksumConsumerTest, SumsEveryPieceOfTracksLongerThanItsQueueInOrder) {
    const std::vector<std::int16_t> sample = SamplesOf("sample.wav");
    constexpr std::size_t kRepeats = 60;  // 60 seconds a track, 10 MB
    constexpr std::size_t kPiece = 2 * 4704;
    const std::uint32_t sectors = std::uint32_t(kRepeats * kSampleFrames / 588);
    ChecksumConsumer consumer;
    std::vector<TrackChecksums> expected;
    for (unsigned index = 1; index <= 2; ++index) {
        TrackChecksummer direct({index, 3}, std::uint64_t(sectors) * 588);
        consumer.BeginTrack({.number = index, .frames = sectors, .audioIndex = index, .audioCount = 3});
        for (std::size_t repeat = 0; repeat < kRepeats; ++repeat) {
            // Each track its own signal, so that sums landing in the wrong track show.
            std::vector<std::int16_t> samples = sample;
            for (std::int16_t& value : samples) value = std::int16_t(value + index + repeat);
            for (std::size_t at = 0; at < samples.size(); at += kPiece) {
                const auto piece = std::span(samples).subspan(at, std::min(kPiece, samples.size() - at));
                direct.Add(piece);
                consumer.Samples(piece);
            }
        }
        consumer.EndTrack(true);
        expected.push_back(direct.Result());
    }
    // The consumer idle, then less than it gathers before it sums.
    ASSERT_EQ(consumer.Tracks().size(), 2u);
    consumer.BeginTrack({.number = 3, .frames = sectors, .audioIndex = 3, .audioCount = 3});
    consumer.Samples(std::span(sample).first(kPiece));

    const std::vector<ChecksummedTrack>& tracks = consumer.Tracks();
    ASSERT_EQ(tracks.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tracks[i].track.number, i + 1);
        EXPECT_EQ(tracks[i].sums, expected[i]) << "track " << i + 1;
        EXPECT_TRUE(tracks[i].complete);
    }
    EXPECT_EQ(tracks[2].track.number, 3u);
    EXPECT_FALSE(tracks[2].complete);
}

TEST(TrackChecksumsTest, SkipZeroCrcLeavesOutEveryZeroWhereverItStands) {
    const std::vector<std::int16_t> pattern{1, 256, -1, -32768, 2, 0x7fff, 3, 0x0100, 1, -2, 4};
    for (std::size_t zeroAt = 0; zeroAt <= pattern.size(); ++zeroAt) {
        std::vector<std::int16_t> samples(pattern);
        if (zeroAt < samples.size()) samples[zeroAt] = 0;
        std::vector<std::int16_t> kept;
        for (const std::int16_t sample : samples)
            if (sample != 0) kept.push_back(sample);
        TrackChecksummer withZero({2, 3}, samples.size() / 2);
        withZero.Add(samples);
        TrackChecksummer without({2, 3}, kept.size() / 2);
        without.Add(kept);
        EXPECT_EQ(withZero.Result().crc32SkipZero, without.Result().crc32) << "zero at " << zeroAt;
    }
}

// --- Replies ----------------------------------------------------------------

const AccurateRipId kOneTrack{1, 0x000441fd, 0x000883fb, 0x020e8801};
const AccurateRipId kThirteenTracks{13, 0x00206791, 0x01486a82, 0xa710de0d};

std::vector<AccurateRipRecord> Records(const std::string& body, const AccurateRipId& disc) {
    auto read = ReadAccurateRipReply(body, disc);
    if (auto* why = std::get_if<std::string>(&read)) ADD_FAILURE() << *why;
    return std::get_if<std::vector<AccurateRipRecord>>(&read) ? std::get<0>(read) : std::vector<AccurateRipRecord>{};
}

TEST(AccurateRipReplyTest, ReadsTheTwoRecordsOfTheOneTrackDisc) {
    const auto records = Records(ReadFile("dBAR-001-000441fd-000883fb-020e8801.bin"), kOneTrack);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].entries.size(), 1u);
    ASSERT_EQ(records[1].entries.size(), 1u);
    EXPECT_EQ(records[0].entries[0].confidence, 7u);
    EXPECT_EQ(records[0].entries[0].crc, 0x2716541eu);
    EXPECT_EQ(records[0].entries[0].frame450Crc, 0x07d5ca6bu);
    EXPECT_EQ(records[1].entries[0].confidence, 6u);
    EXPECT_EQ(records[1].entries[0].crc, 0x80345486u);
    EXPECT_EQ(records[1].entries[0].frame450Crc, 0u);
}

TEST(AccurateRipReplyTest, ReadsTheThirteenTracksOfOneRecord) {
    const auto records = Records(ReadFile("dBAR-013-00206791-01486a82-a710de0d.bin"), kThirteenTracks);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<std::uint32_t> crcs{0xe4e26ea2, 0xcf214b6c, 0x2184630e, 0xd02a20a9, 0x55ef8582,
                                          0xcf7c8abd, 0x48d9c1ba, 0x466c75da, 0xf9469e23, 0x56845971,
                                          0x51d1a19a, 0x8ab3fa73, 0x8649e0de};
    ASSERT_EQ(records[0].entries.size(), crcs.size());
    for (std::size_t i = 0; i < crcs.size(); ++i) {
        EXPECT_EQ(records[0].entries[i].confidence, 2u) << "track " << i + 1;
        EXPECT_EQ(records[0].entries[i].crc, crcs[i]) << "track " << i + 1;
    }
    EXPECT_EQ(records[0].entries[12].frame450Crc, 0xd583cae3u);
}

TrackChecksums Sums(std::uint32_t v1, std::uint32_t v2) { return {v1, v2, 0, 0, 0}; }

struct MatchCase {
    const char* name;
    TrackChecksums sums;
    const char* verdict;
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) { return out << c.name; }

class AccurateRipMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(AccurateRipMatchTest, NamesTheBestMatchingRecord) {
    const auto records = Records(ReadFile("dBAR-001-000441fd-000883fb-020e8801.bin"), kOneTrack);
    EXPECT_EQ(DescribeVerdict(MatchTrack(records, 0, GetParam().sums)), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    OneTrackDisc, AccurateRipMatchTest,
    testing::Values(MatchCase{"v1 of the first record", Sums(0x2716541e, 1), "accurate (confidence 7, v1)"},
                    MatchCase{"v2 of the second record", Sums(1, 0x80345486), "accurate (confidence 6, v2)"},
                    MatchCase{"both: the more confident", Sums(0x80345486, 0x2716541e), "accurate (confidence 7, v2)"},
                    MatchCase{"neither", Sums(0x2716541f, 0x80345487), "no match"},
                    MatchCase{"silence", Sums(0, 0), "no match"}));

// A reply for a disc whose first track holds data, as the database keeps
// it: the entries go by track number, the data track's is empty (CRC 0,
// confidence 0), and the last audio track has none.
TEST(AccurateRipReplyTest, LooksEntriesUpByTrackNumberOnADataFirstDisc) {
    const AccurateRipId disc{3, 0x11, 0x22, 0x33};
    std::string body = {3, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0};
    const auto entry = [&body](char confidence, std::uint32_t crc) {
        body += confidence;
        for (int i = 0; i < 4; ++i) body += char(crc >> (8 * i));
        body.append(4, '\0');
    };
    entry(0, 0);           // track 1: data
    entry(4, 0xaaaa0002);  // track 2: the first audio track
    entry(4, 0xaaaa0003);  // track 3
    const auto records = Records(body, disc);
    EXPECT_EQ(DescribeVerdict(MatchTrack(records, 1, Sums(0xaaaa0002, 0))), "accurate (confidence 4, v1)");
    EXPECT_EQ(DescribeVerdict(MatchTrack(records, 2, Sums(0, 0xaaaa0003))), "accurate (confidence 4, v2)");
    EXPECT_EQ(DescribeVerdict(MatchTrack(records, 3, Sums(0xaaaa0004, 0))), "not in the database");
    EXPECT_EQ(DescribeVerdict(MatchTrack(records, 0, Sums(0, 0))), "not in the database");
}

struct BadReply {
    const char* name;
    std::string body;
    AccurateRipId disc;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const BadReply& c) { return out << c.name; }

class BadAccurateRipReplyTest : public testing::TestWithParam<BadReply> {};

TEST_P(BadAccurateRipReplyTest, IsRefusedWithItsReason) {
    auto read = ReadAccurateRipReply(GetParam().body, GetParam().disc);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_EQ(std::get<std::string>(read), GetParam().reason);
}

std::string OneTrackReply() { return ReadFile("dBAR-001-000441fd-000883fb-020e8801.bin"); }

INSTANTIATE_TEST_SUITE_P(
    Replies, BadAccurateRipReplyTest,
    testing::Values(BadReply{"empty", "", kOneTrack, "the reply is empty"},
                    BadReply{"cut in an entry", OneTrackReply().substr(0, 43), kOneTrack,
                             "the reply is cut short: record 2 of 1 tracks needs 22 bytes, 21 are left"},
                    BadReply{"cut in a header", OneTrackReply() + std::string(5, '\1'), kOneTrack,
                             "the reply is cut short: record 3 has 5 of its 13 header bytes"},
                    BadReply{"another disc", OneTrackReply(), AccurateRipId{1, 0x000441fd, 0x000883fb, 0x020e8802},
                             "record 1 is for the disc 001-000441fd-000883fb-020e8801, not for this one "
                             "(001-000441fd-000883fb-020e8802)"},
                    BadReply{"another track count", ReadFile("dBAR-013-00206791-01486a82-a710de0d.bin"),
                             AccurateRipId{12, 0x00206791, 0x01486a82, 0xa710de0d},
                             "record 1 is for the disc 013-00206791-01486a82-a710de0d, not for this one "
                             "(012-00206791-01486a82-a710de0d)"}));

}  // namespace
}  // namespace tunavox::tool
