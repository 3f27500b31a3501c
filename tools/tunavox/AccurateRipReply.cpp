/*
 * Turns the bytes of a reply into records and compares a track's checksums with them.
 * ReadAccurateRipReply checks that a record fits and belongs to the disc before it reads the
 * entries, because the small loaders do no bounds checks of their own. MatchTrack then looks
 * across all the records for one track, and DescribeVerdict puts its result into words.
 */
#include "tools/tunavox/AccurateRipReply.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

// The lowest byte comes first: 78 56 34 12 gives 0x12345678. The caller must make sure that four
// bytes are there.
std::uint32_t LoadLittle32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

std::string HeaderName(unsigned tracks, std::uint32_t id1, std::uint32_t id2, std::uint32_t cddb) {
    char name[40];
    std::snprintf(name, sizeof name, "%03u-%08x-%08x-%08x", tracks, unsigned(id1), unsigned(id2), unsigned(cddb));
    return name;
}

// The record starting at `at`, whose header says `tracks`.
AccurateRipRecord ReadRecord(std::string_view body, std::size_t at, unsigned tracks) {
    AccurateRipRecord record;
    // Steps over the header to the first entry: one byte of confidence, then two 32-bit CRCs at
    // offsets 1 and 5.
    at += kAccurateRipHeaderBytes;
    for (unsigned i = 0; i < tracks; ++i, at += kAccurateRipEntryBytes) {
        record.entries.push_back(
            {unsigned(std::uint8_t(body[at])), LoadLittle32(body, at + 1), LoadLittle32(body, at + 5)});
    }
    return record;
}

// Returns an empty string when all four IDs agree. Needs a full header at `at`.
std::string WhyHeaderDiffers(std::string_view body, std::size_t at, std::size_t number, const AccurateRipId& disc) {
    const unsigned tracks = std::uint8_t(body[at]);
    const std::uint32_t id1 = LoadLittle32(body, at + 1), id2 = LoadLittle32(body, at + 5),
                        cddb = LoadLittle32(body, at + 9);
    if (tracks == disc.audioTracks && id1 == disc.id1 && id2 == disc.id2 && cddb == disc.cddb) return {};
    return "record " + std::to_string(number) + " is for the disc " + HeaderName(tracks, id1, id2, cddb) +
           ", not for this one (" + HeaderName(disc.audioTracks, disc.id1, disc.id2, disc.cddb) + ")";
}

}  // namespace

std::variant<std::vector<AccurateRipRecord>, std::string> ReadAccurateRipReply(std::string_view body,
                                                                               const AccurateRipId& disc) {
    if (body.empty()) return std::string("the reply is empty");
    std::vector<AccurateRipRecord> records;
    // A single bad record rejects the whole reply, including records already read. `at` moves only
    // past records known to fit, so body.size() - at cannot wrap below zero.
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t number = records.size() + 1;
        if (body.size() - at < kAccurateRipHeaderBytes) {
            return "the reply is cut short: record " + std::to_string(number) + " has " +
                   std::to_string(body.size() - at) + " of its 13 header bytes";
        }
        const unsigned tracks = std::uint8_t(body[at]);
        // The track count decides the length: 2 tracks take 13 + 9 * 2 = 31 bytes.
        const std::size_t size = kAccurateRipHeaderBytes + kAccurateRipEntryBytes * tracks;
        if (body.size() - at < size) {
            return "the reply is cut short: record " + std::to_string(number) + " of " + std::to_string(tracks) +
                   " tracks needs " + std::to_string(size) + " bytes, " + std::to_string(body.size() - at) +
                   " are left";
        }
        if (std::string why = WhyHeaderDiffers(body, at, number, disc); !why.empty()) return why;
        records.push_back(ReadRecord(body, at, tracks));
        at += size;
    }
    return records;
}

TrackVerdict MatchTrack(const std::vector<AccurateRipRecord>& records, std::size_t entry, const TrackChecksums& sums) {
    TrackVerdict verdict;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // A record with too few entries says nothing about this track, so by itself it leaves the
        // verdict at NoData.
        if (entry >= records[r].entries.size()) continue;
        const AccurateRipEntry& rip = records[r].entries[entry];
        // Confidence 0 marks a track the database has no rip of (its CRC is
        // 0 too, which a silent track's checksums would otherwise match).
        if (rip.confidence == 0) continue;
        // From here on the track is known to the database. An Accurate verdict from an earlier
        // record is left alone.
        if (verdict.kind == TrackVerdict::Kind::NoData) verdict.kind = TrackVerdict::Kind::NoMatch;
        // If both checksums equal the CRC, version 2 is reported.
        const unsigned version = rip.crc == sums.accurateRipV2 ? 2 : rip.crc == sums.accurateRipV1 ? 1 : 0;
        if (version == 0) continue;
        // On equal confidence the earlier record stays: matches of 3, 7 and 7 give record 2.
        if (verdict.kind == TrackVerdict::Kind::Accurate && rip.confidence <= verdict.confidence) continue;
        verdict = {TrackVerdict::Kind::Accurate, rip.confidence, version, unsigned(r + 1)};
    }
    return verdict;
}

std::string DescribeVerdict(const TrackVerdict& verdict) {
    switch (verdict.kind) {
    case TrackVerdict::Kind::Accurate:
        return "accurate (confidence " + std::to_string(verdict.confidence) + ", v" + std::to_string(verdict.version) +
               ")";
    case TrackVerdict::Kind::NoMatch: return "no match";
    // Leaves the switch for the return below, which also serves as the function's final return.
    case TrackVerdict::Kind::NoData: break;
    }
    return "not in the database";
}

}  // namespace tunavox::tool
