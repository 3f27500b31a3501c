// Where a disc's last session starts, from READ TOC format 1 (session
// information), sent by the tool itself through its drive request: the
// library reads only the track table (format 0), which lists a second
// session's data track without the gap before it.
#pragma once

#include "platform/Records.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tunavox::tool {

// The start of the last session's first track when the reply names more
// than one session; none for a single session or a reply too short.
std::optional<std::uint32_t> LastSessionStart(std::span<const std::uint8_t> reply);

// Asks the drive; none when it has one session or does not answer (a drive
// that cannot tell is taken as single-session, as the track table has it).
std::optional<std::uint32_t> ReadLastSessionStart(IOStdReq* request);

}  // namespace tunavox::tool
