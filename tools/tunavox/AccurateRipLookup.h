// Asking AccurateRip for a disc's reply: first the cache, then the server,
// by the file name the disc's IDs give, with the same client, pace and time
// limit as the MusicBrainz lookup. A disc the database does not know (404)
// is kept in the cache as MusicBrainz's answers are, and so is a reply that
// reads; a reply that does not read is not kept.
#pragma once

#include "tools/tunavox/AccurateRipReply.h"
#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/MusicBrainzClient.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tunavox::tool {

struct AccurateRipRequest {
    AccurateRipId disc;
    std::string server;  // the root, e.g. "http://www.accuraterip.com/accuraterip"
    std::filesystem::path cacheFolder;
};

struct AccurateRipAnswer {
    enum class Kind { Found, UnknownDisc, NotAsked };
    Kind kind = Kind::NotAsked;
    std::vector<AccurateRipRecord> records;  // when found
    std::string failure;                     // why not asked, or why the reply was not used
    std::vector<std::string> notes;          // what happened to the cache
};

// The cache folder of AccurateRip's replies: a folder of its own in the
// titles' cache.
std::filesystem::path AccurateRipCacheFolder();

// The lookup, on the caller's thread.
AccurateRipAnswer LookUpAccurateRip(const AccurateRipRequest& request, StopSignal& stop);

}  // namespace tunavox::tool
