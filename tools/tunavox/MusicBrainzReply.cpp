/*
 * Turns the body of a MusicBrainz reply into a list of candidates and picks the one whose tracks
 * lie closest to the disc's. ReadMusicBrainzReply parses the JSON, derives the disc's track
 * lengths from its TOC, tells the kind of reply by its fields, and has GatherReleases or
 * GatherStub fill a Gathered; BestFit then yields one index that serves all of its parallel lists.
 * The small field readers turn missing or mistyped fields into empty values, so the gathering code
 * can read on without checking each one.
 */
#include "tools/tunavox/MusicBrainzReply.h"

#include "tools/tunavox/CdText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <sstream>

namespace tunavox::tool {
namespace {

using Json = nlohmann::json;

constexpr unsigned kMostTracks = 99;
constexpr std::uint64_t kMissingLengthMs = 10'000;  // what a track without a length costs in the fit

// The disc as the lookup knows it: its first track's number and each
// track's length, from the TOC string "first last leadout offset…".
struct DiscTracks {
    unsigned first = 1;
    std::vector<std::uint64_t> lengthsMs;
};

// Each length is the distance to the next offset, the last track's to the lead-out, at 75 frames a
// second. For "1 3 20000 150 5000 12000" that is 4850, 7000 and 8000 frames, or 64666, 93333 and
// 106666 ms. A TOC without offsets leaves just the lead-out in the list and so gives no lengths,
// which ReadMusicBrainzReply reports.
DiscTracks TracksOf(const MusicBrainzId& disc) {
    std::istringstream numbers(disc.toc);
    std::uint64_t first = 0, last = 0, leadOut = 0;
    numbers >> first >> last >> leadOut;
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t offset; offsets.size() <= kMostTracks && numbers >> offset;) offsets.push_back(offset);
    offsets.push_back(leadOut);
    DiscTracks tracks{unsigned(std::clamp<std::uint64_t>(first, 1, kMostTracks)), {}};
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        // An offset not below the next one gives length 0 instead of an unsigned difference that
        // wraps round.
        const std::uint64_t frames = offsets[i + 1] > offsets[i] ? offsets[i + 1] - offsets[i] : 0;
        tracks.lengthsMs.push_back(frames * 1000 / 75);
    }
    return tracks;
}

// --- Reading fields that may be anything --------------------------------

const Json* Field(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The result is a reference, so the empty array is static to outlive the call; a loop over an
// absent list then runs zero times.
const Json& ArrayField(const Json& object, const char* key) {
    static const Json kEmpty = Json::array();
    const Json* field = Field(object, key);
    return field && field->is_array() ? *field : kEmpty;
}

// The text, shown as the disc's own text would be; `replaced` collects
// whether any control or broken character was replaced.
std::string Text(const Json& object, const char* key, bool& replaced) {
    const Json* field = Field(object, key);
    if (!field || !field->is_string()) return {};
    return ShownUtf8Text(field->get_ref<const std::string&>(), kLongestOnlineText, replaced);
}

std::optional<std::uint64_t> Count(const Json& object, const char* key) {
    const Json* field = Field(object, key);
    // The parser stores negative numbers and those with a fraction as other types, so -5 and 3.0
    // give nothing.
    if (!field || !field->is_number_unsigned()) return std::nullopt;
    return field->get<std::uint64_t>();
}

// The field if it is a string that is an MBID; empty otherwise.
std::string Mbid(const Json& object, const char* key) {
    const Json* field = Field(object, key);
    return field && field->is_string() ? CheckedMbid(field->get_ref<const std::string&>()) : std::string();
}

// A release date as MusicBrainz gives it, YYYY, YYYY-MM or YYYY-MM-DD;
// empty for anything else.
std::string Date(const Json& object) {
    const Json* field = Field(object, "date");
    if (!field || !field->is_string()) return {};
    const std::string& date = field->get_ref<const std::string&>();
    if (date.size() != 4 && date.size() != 7 && date.size() != 10) return {};
    for (std::size_t i = 0; i < date.size(); ++i) {
        // Indexes 4 and 7 hold the dashes in all three lengths. The form is checked, not the
        // calendar, so a month of 13 passes.
        const bool dash = i == 4 || i == 7;
        if (dash ? date[i] != '-' : !std::isdigit(static_cast<unsigned char>(date[i]))) return {};
    }
    return date;
}

// The MBIDs of the artists an artist credit names, in its order, each once.
std::vector<std::string> CreditIds(const Json& object) {
    std::vector<std::string> ids;
    for (const Json& part : ArrayField(object, "artist-credit")) {
        const Json* artist = Field(part, "artist");
        const std::string id = artist ? Mbid(*artist, "id") : std::string();
        if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        if (ids.size() == kMostCreditedArtists) break;
        ids.push_back(id);
    }
    return ids;
}

// An artist credit's display form: each name followed by its join phrase.
std::string Credit(const Json& object, bool& replaced) {
    std::string credit;
    for (const Json& part : ArrayField(object, "artist-credit"))
        credit += Text(part, "name", replaced) + Text(part, "joinphrase", replaced);
    // Parts that each fit may together be too long, so the joined credit goes through the same
    // limit again. Text has already reported what was replaced in the parts, so this flag is
    // dropped.
    bool unused = false;
    return ShownUtf8Text(credit, kLongestOnlineText, unused);
}

// --- Media and their fit ---------------------------------------------------

struct MediumTrack {
    TrackText text;
    std::optional<std::uint64_t> lengthMs;
    TrackIds ids;
};

// The medium's tracks by position; none when a position repeats or lies
// outside 1…the medium's size.
std::optional<std::map<unsigned, MediumTrack>> TracksByPosition(const Json& tracks, bool& replaced) {
    std::map<unsigned, MediumTrack> byPosition;
    for (const Json& track : tracks) {
        const auto position = Count(track, "position");
        // With n tracks, positions within 1…n and no repeats (emplace below refuses those), the
        // map holds exactly 1…n without gaps. Misfit relies on this for its index. Three tracks at
        // positions 1, 2, 4 or 1, 2, 2 are refused as a whole.
        if (!position || *position == 0 || *position > tracks.size()) return std::nullopt;
        MediumTrack entry;
        entry.text.title = Text(track, "title", replaced);
        entry.text.performer = Credit(track, replaced);
        const Json* recording = Field(track, "recording");
        if (entry.text.performer.empty() && recording) entry.text.performer = Credit(*recording, replaced);
        entry.lengthMs = Count(track, "length");
        if (!entry.lengthMs && recording) entry.lengthMs = Count(*recording, "length");
        entry.ids.track = Mbid(track, "id");
        if (recording) entry.ids.recording = Mbid(*recording, "id");
        entry.ids.artists = CreditIds(track);
        if (entry.ids.artists.empty() && recording) entry.ids.artists = CreditIds(*recording);
        if (!byPosition.emplace(unsigned(*position), std::move(entry)).second) return std::nullopt;
    }
    return byPosition;
}

// Comparing before subtracting keeps the unsigned differences from wrapping. Tracks of 200000 ms
// and of unknown length against 198500 and 180000 give 1500 + 10000 = 11500. Positions must lie
// within disc.lengthsMs, which the callers ensure by turning longer lists away first.
std::uint64_t Misfit(const std::map<unsigned, MediumTrack>& tracks, const DiscTracks& disc) {
    std::uint64_t misfit = 0;
    for (const auto& [position, track] : tracks) {
        const std::uint64_t want = disc.lengthsMs[position - 1];
        misfit += track.lengthMs ? (*track.lengthMs > want ? *track.lengthMs - want : want - *track.lengthMs)
                                 : kMissingLengthMs;
    }
    return misfit;
}

bool CarriesDisc(const Json& medium, const std::string& discId) {
    const auto& discs = ArrayField(medium, "discs");
    return std::any_of(discs.begin(), discs.end(), [&](const Json& disc) {
        const Json* id = Field(disc, "id");
        return id && id->is_string() && *id == discId;
    });
}

// What reading the reply's media gathers: the candidates, the titles of
// each, and why media were left out.
struct Gathered {
    std::vector<ReleaseCandidate> releases;
    std::vector<std::map<unsigned, MediumTrack>> tracks;
    std::vector<DiscText> heads;  // album and artist of each candidate
    std::vector<ReleaseIds> ids;  // the release's own MBIDs and date, of each candidate
    bool replaced = false;
    unsigned longer = 0;      // media with more tracks than the disc
    unsigned unreadable = 0;  // media whose track list made no sense
};

void GatherMedium(const Json& release, const Json& medium, const MusicBrainzId& disc, const DiscTracks& tracks,
                  ReplyKind kind, Gathered& gathered) {
    const bool carries = CarriesDisc(medium, disc.id);
    // A release may have several media; in a disc reply those without this ID are passed over
    // before the counts, so they do not affect the reason WhyNone gives. A guess keeps media
    // without the ID.
    if (kind == ReplyKind::Disc && !carries) return;
    const Json& list = ArrayField(medium, "tracks");
    if (list.size() > tracks.lengthsMs.size()) {
        ++gathered.longer;
        return;
    }
    auto byPosition = TracksByPosition(list, gathered.replaced);
    // An absent or empty track list gives an empty map and counts as unreadable too.
    if (!byPosition || byPosition->empty()) {
        ++gathered.unreadable;
        return;
    }
    ReleaseCandidate candidate;
    candidate.id = Text(release, "id", gathered.replaced);
    candidate.title = Text(release, "title", gathered.replaced);
    candidate.artist = Credit(release, gathered.replaced);
    candidate.country = Text(release, "country", gathered.replaced);
    candidate.date = Text(release, "date", gathered.replaced);
    // The cap is applied in 64 bits, before the narrowing, so a huge position becomes 99 and does
    // not wrap to some small number.
    candidate.medium = unsigned(std::min<std::uint64_t>(Count(medium, "position").value_or(1), kMostTracks));
    candidate.media = unsigned(ArrayField(release, "media").size());
    candidate.tracks = unsigned(byPosition->size());
    candidate.carriesDiscId = carries;
    candidate.misfitMs = Misfit(*byPosition, tracks);
    // The four pushes stand after the last early return, so a medium left out adds to none of the
    // lists and they stay in step. The candidate is moved from only after its title and artist
    // have been copied here.
    gathered.heads.push_back({.album = candidate.title, .artist = candidate.artist});
    // The candidate's id and date are texts for show; these take the same fields only in their
    // checked form, so they can be empty where the candidate's are not.
    gathered.ids.push_back({.release = Mbid(release, "id"), .artists = CreditIds(release), .date = Date(release)});
    gathered.releases.push_back(std::move(candidate));
    gathered.tracks.push_back(std::move(*byPosition));
}

Gathered GatherReleases(const Json& reply, const MusicBrainzId& disc, const DiscTracks& tracks, ReplyKind kind) {
    Gathered gathered;
    for (const Json& release : ArrayField(reply, "releases")) {
        for (const Json& medium : ArrayField(release, "media")) {
            if (gathered.releases.size() < kMostReleases) GatherMedium(release, medium, disc, tracks, kind, gathered);
        }
    }
    return gathered;
}

// A CD stub: one entry, its tracks in order.
Gathered GatherStub(const Json& reply, const DiscTracks& tracks) {
    Gathered gathered;
    const Json& list = ArrayField(reply, "tracks");
    if (list.size() > tracks.lengthsMs.size()) {
        ++gathered.longer;
        return gathered;
    }
    ReleaseCandidate stub;
    stub.title = Text(reply, "title", gathered.replaced);
    stub.artist = Text(reply, "artist", gathered.replaced);
    stub.medium = stub.media = 1;
    stub.tracks = unsigned(list.size());
    stub.carriesDiscId = true;
    std::map<unsigned, MediumTrack> byPosition;
    for (const Json& track : list) {
        MediumTrack entry{{Text(track, "title", gathered.replaced), Text(track, "artist", gathered.replaced)},
                          Count(track, "length")};
        // Stub tracks are numbered as they come, the first as 0 + 1 = 1, which gives the gapless
        // positions Misfit needs.
        byPosition.emplace(unsigned(byPosition.size() + 1), std::move(entry));
    }
    if (byPosition.empty()) return gathered;
    stub.misfitMs = Misfit(byPosition, tracks);
    gathered.heads.push_back({.album = stub.title, .artist = stub.artist});
    // An empty entry, needed to keep ids in step with releases.
    gathered.ids.emplace_back();
    gathered.releases.push_back(std::move(stub));
    gathered.tracks.push_back(std::move(byPosition));
    return gathered;
}

// The best fit: a medium with all the disc's tracks before one with fewer,
// then the smallest difference in lengths, then the reply's order.
std::size_t BestFit(const std::vector<ReleaseCandidate>& releases) {
    const auto better = [](const ReleaseCandidate& a, const ReleaseCandidate& b) {
        // Pairs compare the track counts first, negated so that more tracks sort lower: 12 tracks
        // off by 9000 ms beat 11 tracks off by 0, as -12 < -11. The cast to int comes before the
        // minus because negating an unsigned wraps. Among equals min_element returns the first.
        return std::pair(-int(a.tracks), a.misfitMs) < std::pair(-int(b.tracks), b.misfitMs);
    };
    return std::size_t(std::min_element(releases.begin(), releases.end(), better) - releases.begin());
}

const char* SourceOf(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::Disc: return "MusicBrainz";
    case ReplyKind::Guess: return "MusicBrainz, a guess by track lengths";
    case ReplyKind::Stub: return "MusicBrainz CD stub (unreviewed)";
    }
    return "MusicBrainz";
}

// A disc reply names the disc (its "id") beside its releases; a match by
// track lengths is a bare release list; a CD stub has tracks of its own.
ReplyKind KindOf(const Json& reply) {
    // A reply with neither list is read as Disc; GatherReleases then finds nothing and WhyNone
    // supplies the reason.
    if (Field(reply, "releases")) return Field(reply, "id") ? ReplyKind::Disc : ReplyKind::Guess;
    return Field(reply, "tracks") ? ReplyKind::Stub : ReplyKind::Disc;
}

std::string WhyNone(const Gathered& gathered, ReplyKind kind, std::size_t discTracks) {
    if (gathered.longer) return "the reply lists more tracks than the disc's " + std::to_string(discTracks);
    if (gathered.unreadable) return "the reply's track lists are incomplete";
    if (kind == ReplyKind::Disc) return "the reply names no release with this disc";
    return "the reply names no release that fits this disc";
}

}  // namespace

std::variant<MusicBrainzAnswer, std::string> ReadMusicBrainzReply(std::string_view body, const MusicBrainzId& disc) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const Json reply = Json::parse(body.begin(), body.end(), nullptr, false);
    if (reply.is_discarded()) return std::string("the reply is not JSON, or is cut short");
    if (!reply.is_object()) return std::string("the reply is not a JSON object");
    const DiscTracks tracks = TracksOf(disc);
    if (tracks.lengthsMs.empty()) return std::string("the disc has no audio tracks to look up");
    MusicBrainzAnswer answer;
    answer.kind = KindOf(reply);
    Gathered gathered =
        answer.kind == ReplyKind::Stub ? GatherStub(reply, tracks) : GatherReleases(reply, disc, tracks, answer.kind);
    if (gathered.releases.empty()) return WhyNone(gathered, answer.kind, tracks.lengthsMs.size());
    answer.chosen = BestFit(gathered.releases);
    answer.text = gathered.heads[answer.chosen];
    answer.ids = gathered.ids[answer.chosen];
    for (const auto& [position, track] : gathered.tracks[answer.chosen]) {
        // Positions count from 1 on the medium, the disc's numbers from its first track: with
        // first = 3, position 2 becomes track 4.
        const unsigned number = tracks.first + position - 1;
        if (!track.text.title.empty() || !track.text.performer.empty()) answer.text.tracks[number] = track.text;
        if (!track.ids.track.empty() || !track.ids.recording.empty() || !track.ids.artists.empty())
            answer.ids.tracks[number] = track.ids;
    }
    answer.text.source = SourceOf(answer.kind);
    // The flag covers every medium read, not just the chosen one, so the note can appear although
    // the chosen titles are intact.
    if (gathered.replaced) answer.text.notes.push_back("the reply's control or broken characters shown as U+FFFD");
    answer.releases = std::move(gathered.releases);
    return answer;
}

std::string CheckedMbid(std::string_view text) {
    constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != kShape.size()) return {};
    std::string id;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = char(std::tolower(static_cast<unsigned char>(text[i])));
        // An x in kShape accepts any hex digit. Lowering the case first makes two spellings of one
        // UUID equal, which CreditIds needs to drop repeats.
        const bool fits = kShape[i] == '-' ? c == '-' : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (!fits) return {};
        id += c;
    }
    return id;
}

std::string DescribeRelease(const ReleaseCandidate& release) {
    std::string text = "\u201C" + release.title + "\u201D";
    if (!release.artist.empty()) text += " by " + release.artist;
    const std::string when =
        release.country + (release.country.empty() || release.date.empty() ? "" : " ") + release.date;
    if (!when.empty()) text += ", " + when;
    if (release.media > 1) text += ", disc " + std::to_string(release.medium) + " of " + std::to_string(release.media);
    return text;
}

}  // namespace tunavox::tool
