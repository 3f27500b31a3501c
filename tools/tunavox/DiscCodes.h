// The disc's media catalog number (MCN, its UPC/EAN) and the ISRC of each
// audio track, asked of the drive through the tool's own drive request.
// READ SUB-CHANNEL is asked first; when the drive has no valid, well-formed
// answer, the raw Q sub-channel is read with READ CD from the track's start
// and its catalog or ISRC frames decoded, at most kCodeScanFrames frames.
// Near a track's start some drives still deliver the previous track's ISRC,
// so the value seen most often over the frames read is taken.
//
// The reads move the drive's head: call them before playing starts or
// while the drive is idle, never between a player's reads.
#pragma once

#include "system/exec/Io.h"
#include "tools/tunavox/PlayPlan.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tunavox::tool {

// Catalog and ISRC frames come at least once in every 100 sectors.
inline constexpr std::uint32_t kCodeScanFrames = 110;

struct DiscCodes {
    std::optional<std::string> catalog;
    std::map<unsigned, std::string> isrcs;  // by the disc's track number
};

// The code of a READ SUB-CHANNEL reply of format 02 (catalog) or 03 (ISRC):
// none when the valid bit is clear, the reply too short or the code not
// well formed.
std::optional<std::string> CatalogOfReply(std::span<const std::uint8_t> reply);
std::optional<std::string> IsrcOfReply(std::span<const std::uint8_t> reply);

// The value seen most often; of values seen as often, the one seen last.
std::optional<std::string> MostSeen(const std::vector<std::string>& seen);

// The disc's catalog number, none when it has none.
std::optional<std::string> ReadCatalog(IOStdReq* request, const DiscLayout& disc);

// The ISRC of track `track` (from 1 in the table), none when it has none.
std::optional<std::string> ReadIsrc(IOStdReq* request, const DiscLayout& disc, unsigned track);

// The catalog number and the ISRCs of every audio track.
DiscCodes ReadDiscCodes(IOStdReq* request, const DiscLayout& disc);

}  // namespace tunavox::tool
