// AccurateRip's reply for a disc (its dBAR-….bin file) and the verdict on
// each ripped track.
//
// The reply holds one or more records back to back, each the rips of one
// pressing: a header that repeats the disc's IDs (track count, id1, id2, the
// CDDB ID, little-endian), then for each track its confidence (how many rips
// agreed), its CRC and the CRC of its frame 450, which only helps find an
// offset. The CRC is v1 in older records and v2 in newer ones, and nothing
// says which: a track is accurate when either of its checksums equals a CRC
// of its entry in any record. Entries go by the disc's own track numbers,
// so on a disc whose first track holds data the first entry is the data
// track's (CRC 0, confidence 0) and the last audio track has none.
#pragma once

#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/TrackChecksums.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunavox::tool {

struct AccurateRipEntry {
    unsigned confidence = 0;
    std::uint32_t crc = 0;
    std::uint32_t frame450Crc = 0;
};

struct AccurateRipRecord {
    std::vector<AccurateRipEntry> entries;  // one for each of the header's tracks
};

// Record header and entry, as the file lays them out.
inline constexpr std::size_t kAccurateRipHeaderBytes = 13;
inline constexpr std::size_t kAccurateRipEntryBytes = 9;

// The records of a reply to a request for `disc`, or why the reply is not
// used: empty, cut short, or about another disc.
std::variant<std::vector<AccurateRipRecord>, std::string> ReadAccurateRipReply(std::string_view body,
                                                                               const AccurateRipId& disc);

struct TrackVerdict {
    enum class Kind { Accurate, NoMatch, NoData };
    Kind kind = Kind::NoData;
    unsigned confidence = 0;  // of the best matching record
    unsigned version = 0;     // 1 or 2: which checksum matched
    unsigned record = 0;      // from 1
};

// The verdict on a track whose entry is entries[entry] (the track's place
// on the disc, from 0): accurate with the matching record of the highest
// confidence, no match, or no data when no record has a rip of it.
TrackVerdict MatchTrack(const std::vector<AccurateRipRecord>& records, std::size_t entry, const TrackChecksums& sums);

// "accurate (confidence 7, v2)", "no match", "not in the database".
std::string DescribeVerdict(const TrackVerdict& verdict);

}  // namespace tunavox::tool
