// The titles render names its files and writes its tags with. Render names
// the files before it plays, so when lookups are on it waits for MusicBrainz
// first: at most kLongestTitleWait, with a line on a terminal that says it
// waits. The disc's CD-Text and MusicBrainz's titles are chosen between as
// `play` chooses; the release's date and IDs are taken when MusicBrainz
// knew the disc by its ID. A lookup that fails or takes too long leaves the
// disc's own text, said in one line, and never fails the render.
#pragma once

#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/RenderMetadata.h"
#include "tools/tunavox/Terminal.h"
#include "tools/tunavox/ToolSettings.h"

#include <chrono>
#include <optional>

namespace tunavox::tool {

inline constexpr auto kLongestTitleWait = std::chrono::seconds(20);

// Adds MusicBrainz's titles, date and IDs to `info` when lookups are on;
// the signal that ended the wait, if one did.
std::optional<int> AddOnlineTitles(RenderDiscInfo& info, const DiscLayout& disc, const OnlineSettings& settings,
                                   Terminal& terminal);

}  // namespace tunavox::tool
