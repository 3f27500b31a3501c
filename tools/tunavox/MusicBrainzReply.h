// A MusicBrainz ws/2 disc-ID reply (JSON) read into the titles the tool
// shows. Pure: the reply's text and the disc's identity go in, the releases
// that fit and the chosen one's titles come out. Nothing in the reply is
// trusted: any field may be missing, of another type, or too long.
#pragma once

#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/DiscText.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunavox::tool {

// How the server found the disc: by its ID, by its track lengths alone
// (a guess), or in a CD stub (an unreviewed entry).
enum class ReplyKind { Disc, Guess, Stub };

// One medium of one release that could be this disc.
struct ReleaseCandidate {
    std::string id;  // the release's MBID; empty for a stub
    std::string title;
    std::string artist;
    std::string country;
    std::string date;
    unsigned medium = 0;  // the medium's position in the release, 1-based
    unsigned media = 0;   // how many media the release has
    unsigned tracks = 0;  // tracks on the medium
    bool carriesDiscId = false;
    std::uint64_t misfitMs = 0;  // the sum of the track lengths' differences from the disc's
};

// What names a track in MusicBrainz: its MBID on the release, its
// recording's, and its credited artists'.
struct TrackIds {
    std::string track;
    std::string recording;
    std::vector<std::string> artists;
};

// What a tagger writes of the chosen release beside the titles: its MBID,
// its credited artists' and its date, and each track's MBIDs by the disc's
// track numbers. Every MBID is a UUID in lower case and every date
// YYYY[-MM[-DD]]; anything else in the reply is left out.
struct ReleaseIds {
    std::string release;
    std::vector<std::string> artists;
    std::string date;
    std::map<unsigned, TrackIds> tracks;
};

struct MusicBrainzAnswer {
    ReplyKind kind = ReplyKind::Disc;
    std::vector<ReleaseCandidate> releases;  // in the reply's order
    std::size_t chosen = 0;                  // index into releases
    DiscText text;                           // the chosen one's titles by the disc's track numbers
    ReleaseIds ids;                          // the chosen one's; empty for a CD stub
};

inline constexpr std::size_t kLongestOnlineText = 256;   // bytes of UTF-8 kept of one text
inline constexpr std::size_t kMostReleases = 100;        // candidates kept of one reply
inline constexpr std::size_t kMostCreditedArtists = 16;  // artist MBIDs kept of one credit

// The answer in `body`, or why it holds none, in a phrase for people.
std::variant<MusicBrainzAnswer, std::string> ReadMusicBrainzReply(std::string_view body, const MusicBrainzId& disc);

// The text if it is an MBID (a UUID, 8-4-4-4-12 hex digits), in lower
// case; empty otherwise.
std::string CheckedMbid(std::string_view text);

// "“Title” by Artist, GB 2005, disc 2 of 2" for lists and notes.
std::string DescribeRelease(const ReleaseCandidate& release);

}  // namespace tunavox::tool
