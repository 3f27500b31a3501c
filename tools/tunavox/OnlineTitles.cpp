/*
 * Decides whether a command should ask MusicBrainz about a disc, and afterwards which text to
 * show. LookupWanted runs before the lookup and returns what the request needs, or nothing;
 * ChooseText takes the disc's text and the answer's and merges their notes.
 */
#include "tools/tunavox/OnlineTitles.h"

#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/TitleCache.h"

#include <cstdio>

namespace tunavox::tool {

std::optional<LookupRequest> LookupWanted(const DiscLayout& disc, const DiscText& text, const OnlineSettings& settings,
                                          const char* command, LookupUse use) {
    for (const std::string& note : settings.notes) std::fprintf(stderr, "tunavox %s: %s\n", command, note.c_str());
    if (!settings.online) {
        if (text.Empty()) {
            std::fprintf(stderr,
                         "tunavox %s: the disc has no CD-Text; to look its titles up in MusicBrainz, add --online, "
                         "or put 'online = yes' in %s\n",
                         command, SettingsPath().c_str());
        }
        return std::nullopt;
    }
    if (use == LookupUse::Titles && !text.Empty() && !settings.preferOnline) return std::nullopt;
    auto id = MusicBrainzDiscId(IdentityTocOf(disc));
    if (!id) return std::nullopt;
    return LookupRequest{std::move(*id), settings.server, TitleCache::DefaultFolder()};
}

DiscText ChooseText(const DiscText& disc, const DiscText& online, const OnlineSettings& settings) {
    // An empty answer does not displace the disc's text, even with preferOnline set; when both are
    // empty the disc's is kept.
    const bool useOnline = !online.Empty() && (disc.Empty() || settings.preferOnline);
    DiscText chosen = useOnline ? online : disc;
    const DiscText& other = useOnline ? disc : online;
    // The chosen text's own notes stay first, the other's follow.
    chosen.notes.insert(chosen.notes.end(), other.notes.begin(), other.notes.end());
    return chosen;
}

}  // namespace tunavox::tool
