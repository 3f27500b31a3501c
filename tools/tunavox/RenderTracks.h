// The tracks of a render in the order they play: the plan's runs cut at the
// track boundaries of the disc, each with its place among the disc's audio
// tracks.
#pragma once

#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/TrackConsumer.h"

#include <vector>

namespace tunavox::tool {

std::vector<RenderTrack> RenderTracksOf(const DiscLayout& disc, const PlayPlan& plan);

}  // namespace tunavox::tool
