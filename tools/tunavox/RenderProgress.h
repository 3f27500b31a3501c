// The progress of a render on a terminal: one line with the track, the
// percentage, the speed and the time left, redrawn as the player reads, and
// the wait for the render's end.
#pragma once

#include "tools/tunavox/PlaySession.h"
#include "tools/tunavox/Terminal.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tunavox::tool {

using RenderClock = std::chrono::steady_clock;

// Audio frames read in the time given, as a multiple of real time.
double Speed(std::uint32_t frames, RenderClock::duration elapsed);

// Follows the session until it is done, its output fails or a signal comes,
// with the progress line on standard error when that is a terminal; the
// signal, if one came.
std::optional<int> FollowRender(PlaySession& session, Terminal& terminal, RenderClock::time_point started);

}  // namespace tunavox::tool
