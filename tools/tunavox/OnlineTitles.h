// Which titles a command shows: the disc's CD-Text, or MusicBrainz's when
// the person turned lookups on and the disc has none (or they prefer
// MusicBrainz's). Shared by `play`, which looks up beside playing, and `toc`.
#pragma once

#include "tools/tunavox/DiscText.h"
#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/TitleLookup.h"
#include "tools/tunavox/ToolSettings.h"

#include <optional>

namespace tunavox::tool {

// What a command wants of MusicBrainz: titles only where the disc's own
// text does not do, or also the release's date and IDs (render's tags),
// whatever text the disc has.
enum class LookupUse { Titles, TitlesAndIds };

// The lookup to make for `disc`, if any. Says on stderr, once, how lookups
// are turned on when the disc has no text and they are off, and what in the
// settings file was not understood.
std::optional<LookupRequest> LookupWanted(const DiscLayout& disc, const DiscText& text, const OnlineSettings& settings,
                                          const char* command, LookupUse use = LookupUse::Titles);

// The text to show once MusicBrainz answered: its titles where the disc has
// none or they are preferred, else the disc's; the notes of both.
DiscText ChooseText(const DiscText& disc, const DiscText& online, const OnlineSettings& settings);

}  // namespace tunavox::tool
