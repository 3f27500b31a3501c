// The terminal player's one status line: state, track n/N, time in the
// track and its length, a progress bar, the time into the chosen tracks and
// their length, left and right volume.
#pragma once

#include "tools/tunavox/PlaySession.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tunavox::tool {

// The shortest time between two redraws of a status or progress line that
// nothing but the time has changed: often enough for a person, rarely
// enough not to flood a slow terminal.
inline constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

// The whole line, whatever its width, with a short note at its end when
// there is one ("no next track").
std::string FormatStatusLine(const PlayerView& view, std::string_view note = {});

// The line in at most `columns` columns: it leaves out the progress bar,
// then the time into the chosen tracks, then the volume until it fits, and
// is cut at the width as a last resort. The track's title, when there is
// one, goes last: it is kept to at least 20 columns by leaving those parts
// out, and cut short to fit the columns left.
std::string FitStatusLine(const PlayerView& view, std::size_t columns, std::string_view note = {},
                          std::string_view title = {});

// A bar of `width` characters filled to done/total.
std::string ProgressBar(std::uint64_t done, std::uint64_t total, unsigned width);

// A volume byte (0 to 255) as a percentage.
unsigned VolumePercent(UBYTE volume);

}  // namespace tunavox::tool
