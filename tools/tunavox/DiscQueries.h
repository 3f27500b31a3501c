// What the tool asks the drive itself, through its own drive request, beyond
// the library's table of contents (which keeps only the track starts): the
// disc's first track number, where its last session starts, and where the
// audio before a data track really ends. Each is a SCSI command a program
// on the real system would send the same way.
#pragma once

#include "system/exec/Io.h"
#include "tools/tunavox/PlayPlan.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tunavox::tool {

// The start of the last session's first track when a READ TOC format 1
// reply names more than one session; none for a single session or a reply
// too short.
std::optional<std::uint32_t> LastSessionStart(std::span<const std::uint8_t> reply);

// The first track number of a READ TOC format 0 reply's header; none for a
// reply too short or a number that is not a track's (1 to 99).
std::optional<unsigned> FirstTrackNumber(std::span<const std::uint8_t> reply);

// Where the audio of track `track` (from 1), followed by a data track in
// the same session, ends: the data track's pregap holds data sectors, which
// the drive refuses to read as audio. Reads the frames before the data
// track as CD-DA; the audio ends at the first frame refused, at the data
// track when none is, and 150 frames before it when the drive does not say.
std::uint32_t ReadAudioEnd(IOStdReq* request, const TocRecord& toc, unsigned track);

// The drive's READ TOC format 5 reply (CD-Text), asked for twice as drives
// expect: its length first, then the whole. Empty when the drive has none
// or refuses the command.
std::vector<std::uint8_t> ReadCdTextReply(IOStdReq* request);

// Fills in what the library's table does not hold: the first track number,
// the last session's start and the end of the audio before data tracks.
// A drive that does not answer these is taken at the table's word.
void CompleteLayout(IOStdReq* request, DiscLayout& disc);

}  // namespace tunavox::tool
