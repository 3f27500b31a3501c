// The disc's identities in the online databases as the tool shows them:
// aligned lines for people, one object for --json.
#pragma once

#include "tools/tunavox/PlayPlan.h"

#include <nlohmann/json.hpp>

namespace tunavox::tool {

// "disc IDs:" and a line for each identity the disc has.
void PrintDiscIdentities(const DiscLayout& disc);

// {"musicBrainz", "musicBrainzToc", "cddb", "accurateRip", "ctdb"}: each
// null when the disc has none.
nlohmann::json DiscIdentitiesJson(const DiscLayout& disc);

}  // namespace tunavox::tool
