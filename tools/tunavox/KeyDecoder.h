// The keys of the terminal player, from the bytes a terminal sends.
#pragma once

#include "tools/tunavox/PlaySession.h"

#include <string_view>
#include <vector>

namespace tunavox::tool {

// Space pause/resume, left/right arrows jump, n/p tracks, +/- volume,
// [/] balance, s stop, q (or Ctrl-C as a byte) quit; other bytes and
// escape sequences are ignored.
std::vector<Key> DecodeKeys(std::string_view bytes);

// The command a key gives the player: arrows jump 10 s, +/- step the
// volume by 16 of 255, [/] step the balance by one eighth.
PlayerCommand CommandOfKey(Key key);

}  // namespace tunavox::tool
