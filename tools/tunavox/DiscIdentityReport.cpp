/*
 * Computes a disc's database identities from one table of contents and shows them as text lines or
 * as a JSON object. Both public functions take their values from IdentitiesOf, so the two forms
 * agree for the same layout. They differ on a missing identity: the printed list leaves its line
 * out, while the object keeps its key with null.
 */
#include "tools/tunavox/DiscIdentityReport.h"

#include "tools/tunavox/DiscIdentity.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

struct Identities {
    std::optional<MusicBrainzId> musicBrainz;
    // Not optional, unlike its neighbours: CddbDiscId returns a number for every table, 0 for one
    // without tracks, which prints as 00000000.
    std::string cddb;
    std::optional<AccurateRipId> accurateRip;
    std::optional<CtdbId> ctdb;
};

Identities IdentitiesOf(const DiscLayout& disc) {
    const IdentityToc toc = IdentityTocOf(disc);
    return {MusicBrainzDiscId(toc), FormatCddbId(CddbDiscId(toc)), AccurateRipDiscId(toc), CtdbTocId(toc)};
}

}  // namespace

void PrintDiscIdentities(const DiscLayout& disc) {
    const Identities ids = IdentitiesOf(disc);
    std::printf("disc IDs:\n");
    if (ids.musicBrainz) std::printf("  MusicBrainz  %s\n", ids.musicBrainz->id.c_str());
    std::printf("  CDDB         %s\n", ids.cddb.c_str());
    if (ids.accurateRip) std::printf("  AccurateRip  %s\n", ids.accurateRip->FileName().c_str());
    if (ids.ctdb) std::printf("  CTDB         %s\n", ids.ctdb->id.c_str());
}

nlohmann::json DiscIdentitiesJson(const DiscLayout& disc) {
    const Identities ids = IdentitiesOf(disc);
    // The keys that may stay null are set up first, so a reader of the JSON finds the same five on
    // every disc.
    nlohmann::json json = {{"cddb", ids.cddb},
                           {"musicBrainz", nullptr},
                           {"musicBrainzToc", nullptr},
                           {"accurateRip", nullptr},
                           {"ctdb", nullptr}};
    if (ids.musicBrainz) {
        json["musicBrainz"] = ids.musicBrainz->id;
        json["musicBrainzToc"] = ids.musicBrainz->toc;
    }
    if (ids.accurateRip) json["accurateRip"] = ids.accurateRip->FileName();
    if (ids.ctdb) json["ctdb"] = ids.ctdb->id;
    return json;
}

}  // namespace tunavox::tool
