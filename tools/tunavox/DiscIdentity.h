// The names a disc goes by in the online databases, computed from its table
// of contents alone: the MusicBrainz disc ID, the CDDB ID, the AccurateRip
// IDs and the CUETools database (CTDB) TOC ID. The functions are pure; the
// tool fills the input from the disc it read.
//
// The databases disagree about a disc with data tracks. MusicBrainz keeps a
// data track that comes first (its releases start at track 1) and ends the
// disc where the audio ends, which on an enhanced CD (a data session after
// the audio) is the data track's start less the session gap; on a disc of
// one session, a data track after the audio ends it at the data track's
// start (libdiscid's own drive reader, blind to sessions, would take the gap
// off there too). CTDB takes the same audio end. CDDB counts every track up
// to the real lead-out, and AccurateRip the audio tracks alone.
#pragma once

#include "tools/tunavox/PlayPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tunavox::tool {

// Between an enhanced CD's audio and its data track: the first session's
// lead-out (90 s), the second's lead-in (60 s) and the data track's pregap
// (2 s). The databases take the audio to end this far before the data.
inline constexpr std::uint32_t kDataSessionGap = kSessionGapFrames;

struct TocEntry {
    unsigned number = 0;    // the disc's own track number
    std::uint32_t lba = 0;  // where the track starts
    bool data = false;      // a data track (CONTROL bit 2)
};

// The table of contents as the identities read it, tracks in disc order,
// addresses as LBAs (the first track usually at 0).
struct IdentityToc {
    std::vector<TocEntry> tracks;
    std::uint32_t leadOut = 0;  // the last session's lead-out
    // The start of the data track that opens the last session of an
    // enhanced CD; none on a disc of one session.
    std::optional<std::uint32_t> dataSessionStart;
};

// The table the tool read from the drive, for the identities.
IdentityToc IdentityTocOf(const DiscLayout& disc);

struct MusicBrainzId {
    std::string id;   // 28 characters, e.g. "xUp1F2NkfP8s8jaeFn_Av3jNEI4-"
    std::string toc;  // "first last leadout offset…", offsets counted from MSF 00:00:00
};

// None for a disc without audio or a table MusicBrainz does not accept.
std::optional<MusicBrainzId> MusicBrainzDiscId(const IdentityToc& toc);

// The CDDB ID as the CDDB servers, EAC and AccurateRip compute it.
std::uint32_t CddbDiscId(const IdentityToc& toc);
std::string FormatCddbId(std::uint32_t id);  // eight lower-case hex digits

struct AccurateRipId {
    unsigned audioTracks = 0;
    std::uint32_t id1 = 0;
    std::uint32_t id2 = 0;
    std::uint32_t cddb = 0;

    // "dBAR-NNN-id1-id2-cddb.bin", the name of the disc's reply file.
    std::string FileName() const;
    // The file under the three folders named by id1's last three hex digits,
    // last first: "a/5/d/dBAR-….bin".
    std::string Path() const;
};

// None for a disc without audio.
std::optional<AccurateRipId> AccurateRipDiscId(const IdentityToc& toc);

struct CtdbId {
    std::string id;         // 28 characters in MusicBrainz's base64
    std::string lookupToc;  // the lookup's toc= list: LBAs joined by ':', data tracks negative
};

// None for a disc without audio or whose audio ends before its last track.
std::optional<CtdbId> CtdbTocId(const IdentityToc& toc);

}  // namespace tunavox::tool
