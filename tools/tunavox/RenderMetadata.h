// What a render writes about the music beside the audio: the Vorbis
// comments of its FLAC files, the CD-DA cue sheet block of a whole-disc
// FLAC file, and the CUE sheet beside the files. All of it comes from what
// the tool reads of the disc before playing: CD-Text, the catalog number
// and ISRCs, and the disc IDs computed from the table of contents; and,
// when lookups are on, from MusicBrainz's answer (RenderTitles.h).
#pragma once

#include "tools/tunavox/DiscCodes.h"
#include "tools/tunavox/DiscText.h"
#include "tools/tunavox/FlacFile.h"
#include "tools/tunavox/MusicBrainzReply.h"
#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/TrackConsumer.h"
#include "tools/tunavox/TrackFileNames.h"

#include <optional>
#include <string>
#include <vector>

struct IOStdReq;

namespace tunavox::tool {

struct RenderDiscInfo {
    DiscText text;   // the titles chosen from the CD-Text and MusicBrainz's
    ReleaseIds ids;  // MusicBrainz's release, date and track IDs; empty without a lookup that found the disc
    DiscCodes codes;
    std::string musicBrainzDiscId;  // empty when MusicBrainz would not take the disc
    std::string cddbDiscId;         // eight hex digits
    unsigned trackTotal = 0;        // the number of the disc's last audio track
};

// Reads the disc's text and codes through the drive request (before
// playing: the reads move the head) and computes its IDs.
RenderDiscInfo ReadRenderDiscInfo(IOStdReq* request, const DiscLayout& disc, std::optional<std::uint8_t> language);

// The track's title, "Track 05" when the disc gives none.
std::string TrackTitleOrNumber(const RenderDiscInfo& info, unsigned number);
TrackNameFields NameFields(const RenderDiscInfo& info, const RenderTrack& track);

// The Vorbis comments of one track's file, and of a file of the whole
// render (the album's alone).
std::vector<FlacTag> TrackTags(const RenderDiscInfo& info, const RenderTrack& track);
std::vector<FlacTag> AlbumTags(const RenderDiscInfo& info);

// The cue sheet block of one file holding every track, back to back.
FlacCueSheet CueSheetBlock(const RenderDiscInfo& info, const std::vector<RenderTrack>& tracks);

// A file the CUE sheet names, and the tracks it holds from its start.
struct CueFile {
    std::string name;  // relative to the CUE sheet's folder
    std::vector<RenderTrack> tracks;
};

// The CUE sheet of the files written: CATALOG, the album's title and
// performer, and per track its title, performer, ISRC and INDEX 01. The
// pregaps are not read, so no INDEX 00 is written.
std::string CueSheetText(const RenderDiscInfo& info, const std::vector<CueFile>& files);

}  // namespace tunavox::tool
