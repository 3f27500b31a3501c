// The terminal player's one status line: state, track n/N, time in the
// track and its length, a progress bar, disc time, left and right volume.
#pragma once

#include "tools/tunavox/PlaySession.h"

#include <cstdint>
#include <string>

namespace tunavox::tool {

std::string FormatStatusLine(const PlayerView& view);

// A bar of `width` characters filled to done/total.
std::string ProgressBar(std::uint64_t done, std::uint64_t total, unsigned width);

// A volume byte (0 to 255) as a percentage.
unsigned VolumePercent(UBYTE volume);

}  // namespace tunavox::tool
