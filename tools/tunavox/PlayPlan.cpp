/*
 * Turns what a person types into the frames to play, and refuses with a sentence to show when the
 * choice cannot be met. Text passes through the parsers into spans and LBAs. PlanTracks then turns
 * the spans into places in the table, gathers their audio into runs, checks the range and cuts the
 * runs to it. Spans carry the disc's own track numbers, while runs and plans carry table places
 * from 1. Frame ranges include their start and exclude their end. Expected errors come back as the
 * other half of a variant.
 */
#include "tools/tunavox/PlayPlan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tunavox::tool {
namespace {

// The whole text must be digits: from_chars takes no leading space or sign for an unsigned, the
// end check refuses a rest such as the "x" in "3x", and a number too large for unsigned comes back
// as an error.
std::optional<unsigned> Number(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string Numbered(unsigned number) { return "track " + std::to_string(number); }

std::string TrackList(const DiscLayout& disc) {
    if (disc.toc.TrackCount == 1) return "it has one track, " + std::to_string(disc.firstTrackNumber);
    return "it has tracks " + std::to_string(disc.firstTrackNumber) + " to " + std::to_string(disc.LastNumber());
}

// FormatMsf prints plain frames, so an LBA needs the offset added first: LBA 0 becomes 150 frames,
// shown as 00:02:00.
std::string Msf(std::uint32_t lba) { return FormatMsf(lba + kMsfLbaOffset); }

// The span's first and last tracks as places in the table (from 1).
std::variant<std::pair<unsigned, unsigned>, std::string> ChosenPlaces(const DiscLayout& disc, const TrackSpan& span) {
    if (disc.toc.TrackCount == 0) return "the disc has no tracks";
    // On a disc whose three tracks are numbered 5 to 7, the choice "6-" gives 6 and 7 here and
    // returns the places 2 and 3.
    const unsigned first = span.first.value_or(disc.firstTrackNumber);
    const unsigned last = span.last.value_or(disc.LastNumber());
    for (unsigned number : {first, last}) {
        // This must come before Place(), whose unsigned subtraction would wrap for a number well
        // below the disc's first.
        if (number < disc.firstTrackNumber || number > disc.LastNumber())
            return Numbered(number) + " is not on the disc: " + TrackList(disc);
    }
    if (last < first) return "the tracks " + std::to_string(first) + "-" + std::to_string(last) + " run backwards";
    return std::pair(disc.Place(first), disc.Place(last));
}

std::optional<std::string> CheckRange(const DiscLayout& disc, std::optional<std::uint32_t> from,
                                      std::optional<std::uint32_t> to) {
    // StartLBA holds one entry more than there are tracks: the last is the lead-out. PlanTracks
    // reaches this after ChosenPlaces has refused a disc without tracks for its spans.
    const std::uint32_t firstStart = disc.toc.StartLBA[0];
    const std::uint32_t leadOut = disc.toc.StartLBA[disc.toc.TrackCount];
    // Audio hidden before the first track (in its pregap) is out of the
    // library's reach: it plays from the first track's start on.
    if (from && *from < firstStart)
        return "--from " + Msf(*from) + " lies before " + Numbered(disc.firstTrackNumber) + ", which starts at " +
               Msf(firstStart) + ": audio before the first track cannot be played";
    const std::string end = " lies past the disc's end at " + Msf(leadOut);
    // The lead-out itself is refused for --from, as no frame follows it, but allowed for --to,
    // which is the first frame not played.
    if (from && *from >= leadOut) return "--from " + Msf(*from) + end;
    if (to && *to > leadOut) return "--to " + Msf(*to) + end;
    if (from && to && *from >= *to) return "--from must come before --to";
    return std::nullopt;
}

// A range that ends before the chosen tracks begin, or begins after they end.
std::optional<std::string> CheckRangeMeetsTracks(const DiscLayout& disc, const PlayPlan& plan,
                                                 std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) {
    // Needs at least one run, which the caller checks first. The runs rise, so the first and last
    // bound them all. A range that falls between two runs passes here and is found only when
    // cutting leaves nothing.
    const PlayRun& first = plan.runs.front();
    const PlayRun& last = plan.runs.back();
    if (to && *to <= first.start)
        return "--to " + Msf(*to) + " ends before " + Numbered(disc.Number(first.firstTrack)) + " starts, at " +
               Msf(first.start);
    if (from && *from >= last.end)
        return "--from " + Msf(*from) + " starts after the audio of " + Numbered(disc.Number(last.lastTrack)) +
               " ends, at " + Msf(last.end);
    return std::nullopt;
}

// Adds the audio tracks of the span to the plan, joined into runs where one
// ends where the next starts.
void AddWholeTrackRuns(const DiscLayout& disc, unsigned first, unsigned last, PlayPlan& plan) {
    for (unsigned track = first; track <= last; ++track) {
        if (disc.toc.DataTrack[track - 1]) {
            plan.skippedDataTracks.push_back(track);
            continue;
        }
        const std::uint32_t start = disc.toc.StartLBA[track - 1];
        const std::uint32_t end = TrackEnd(disc, track);
        // A track without frames would make an empty run, and one ending before its start would
        // make Frames() wrap.
        if (end <= start) continue;
        // Both tests are needed. Neighbouring tracks stay apart when TrackEnd stopped the first
        // one early, and a skipped track breaks the count of places. Tracks 1 at [0, 1000) and 2
        // at [1000, 2500) become one run [0, 2500); if 3 is data, 4 opens a new run.
        if (!plan.runs.empty() && plan.runs.back().lastTrack + 1 == track && plan.runs.back().end == start) {
            plan.runs.back().end = end;
            plan.runs.back().lastTrack = track;
        } else {
            plan.runs.push_back({start, end, track, track});
        }
    }
}

void CutRuns(const DiscLayout& disc, PlayPlan& plan, std::uint32_t from, std::uint32_t to) {
    std::vector<PlayRun> cut;
    for (PlayRun run : plan.runs) {
        run.start = std::max(run.start, from);
        run.end = std::min(run.end, to);
        // A run wholly outside the range ends up with its start at or past its end: [1000, 2000)
        // cut from 3000 becomes 3000 to 2000. It is dropped before the lookups below.
        if (run.start >= run.end) continue;
        run.firstTrack = TrackHolding(disc.toc, run.start);
        // The end is exclusive, so the last frame played is one before it. With track 2 starting
        // at 1000, a run cut to end at 1000 still ends in track 1.
        run.lastTrack = TrackHolding(disc.toc, run.end - 1);
        cut.push_back(run);
    }
    plan.runs = std::move(cut);
}

}  // namespace

unsigned TrackHolding(const TocRecord& toc, std::uint32_t frame) {
    for (unsigned track = 1; track <= toc.TrackCount; ++track) {
        // For the last track the upper bound is the lead-out, so a frame at or past it gives 0, as
        // does one before the first track. A gap between sessions counts as part of the track
        // before it.
        if (toc.StartLBA[track - 1] <= frame && frame < toc.StartLBA[track]) return track;
    }
    return 0;
}

std::uint32_t PlayPlan::Frames() const {
    std::uint32_t frames = 0;
    for (const PlayRun& run : runs) frames += run.end - run.start;
    return frames;
}

// Takes a place in the table, not the disc's number. A data track, or one that the range cut away,
// is in no run.
std::optional<std::size_t> PlayPlan::RunOfTrack(unsigned track) const {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].firstTrack <= track && track <= runs[i].lastTrack) return i;
    }
    return std::nullopt;
}

std::variant<TrackSpan, std::string> ParseTracks(const std::string& text) {
    const std::string problem = "'" + text + "' is not a track choice: use 3, 3-5 or 3-";
    if (text.empty()) return TrackSpan{};
    const std::size_t dash = text.find('-');
    // Without a dash, find gives npos and substr takes the whole text. "-5" leaves nothing before
    // the dash and is refused.
    const auto first = Number(std::string_view(text).substr(0, dash));
    if (!first) return problem;
    if (dash == std::string::npos) return TrackSpan{*first, *first};
    if (dash + 1 == text.size()) return TrackSpan{*first, std::nullopt};
    const auto last = Number(std::string_view(text).substr(dash + 1));
    if (!last) return problem;
    // The order is not checked here: "5-3" parses, and ChosenPlaces refuses it later.
    return TrackSpan{*first, *last};
}

std::variant<std::vector<TrackSpan>, std::string> ParseTrackChoice(const std::string& text) {
    if (text.empty()) return std::vector<TrackSpan>{TrackSpan{}};
    const std::string problem =
        "'" + text + "' is not a track choice: use 3, 3-5 or 3-, or several joined by commas: 1,3-5";
    std::vector<TrackSpan> spans;
    // Running on while begin equals the size lets a trailing comma yield an empty last part: "1,"
    // is refused, while "1,3-5" ends with begin at 6, past its size of 5.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string part = text.substr(begin, comma - begin);
        // ParseTracks would read an empty part as every track.
        if (part.empty()) return problem;
        const auto span = ParseTracks(part);
        if (std::holds_alternative<std::string>(span)) return problem;
        spans.push_back(std::get<TrackSpan>(span));
        begin = comma + 1;
    }
    return spans;
}

std::variant<std::uint32_t, std::string> ParseMsf(const std::string& text) {
    const std::string problem =
        "'" + text + "' is not an MSF address: use MM:SS:FF or MM:SS, as 'tunavox toc' shows them";
    std::vector<unsigned> parts;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t colon = std::min(text.find(':', begin), text.size());
        const auto part = Number(std::string_view(text).substr(begin, colon - begin));
        if (!part) return problem;
        parts.push_back(*part);
        begin = colon + 1;
    }
    if (parts.size() == 2) parts.push_back(0);
    if (parts.size() != 3 || parts[1] >= 60 || parts[2] >= kFramesPerSecond) return problem;
    // "02:30" becomes 2, 30 and 0: (2 * 60 + 30) * 75 = 11250 frames, which is LBA 11100.
    const std::uint32_t frames = (parts[0] * 60 + parts[1]) * kFramesPerSecond + parts[2];
    // Below 150 frames the unsigned subtraction would wrap to a huge LBA.
    if (frames < kMsfLbaOffset) return "'" + text + "' lies before the disc's first address, 00:02:00";
    return frames - kMsfLbaOffset;
}

std::string FormatMsf(std::uint32_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(frames / (60 * kFramesPerSecond)),
                  unsigned(frames / kFramesPerSecond % 60), unsigned(frames % kFramesPerSecond));
    return text;
}

std::string FormatClock(std::uint32_t frames) {
    char text[16];
    // Part of a second is dropped, not rounded: 11249 frames are 149 seconds, shown as 2:29.
    const unsigned seconds = frames / kFramesPerSecond;
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

std::uint32_t TrackEnd(const DiscLayout& disc, unsigned track) {
    // A known audio end wins over what the table's starts suggest.
    if (const auto audioEnd = disc.audioEnds.find(track); audioEnd != disc.audioEnds.end()) return audioEnd->second;
    const std::uint32_t next = disc.toc.StartLBA[track];
    if (!disc.lastSessionStart || next != *disc.lastSessionStart) return next;
    // The first session's lead-out lies in between; reading it fails.
    const std::uint32_t start = disc.toc.StartLBA[track - 1];
    // With a start of 0 and the next session at 211400, the audio ends at 211400 - 11400 = 200000.
    // A track no longer than the gap keeps the next start, since subtracting would leave it no
    // frames.
    return next - start > kSessionGapFrames ? next - kSessionGapFrames : next;
}

std::variant<PlayPlan, PlanError> MakePlan(const DiscLayout& disc, const TrackSpan& span,
                                           std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) {
    return PlanTracks(disc, {span}, from, to);
}

std::variant<PlayPlan, PlanError> PlanTracks(const DiscLayout& disc, const std::vector<TrackSpan>& spans,
                                             std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) {
    PlayPlan plan;
    unsigned lastChosen = 0;
    for (const TrackSpan& span : spans) {
        const auto places = ChosenPlaces(disc, span);
        if (const auto* problem = std::get_if<std::string>(&places)) return PlanError{*problem};
        const auto [first, last] = std::get<std::pair<unsigned, unsigned>>(places);
        // Places start at 1, so the initial 0 lets the first span through. Refusing "1-3,3" keeps
        // the runs rising and no track planned twice, which the range checks rely on.
        if (first <= lastChosen)
            return PlanError{"the tracks of a choice must rise: " + Numbered(disc.Number(first)) + " comes after " +
                             Numbered(disc.Number(lastChosen))};
        AddWholeTrackRuns(disc, first, last, plan);
        lastChosen = last;
    }
    if (auto problem = CheckRange(disc, from, to)) return PlanError{*problem};
    // Stands before the next check, which reads the first and last run.
    if (plan.runs.empty()) return PlanError{"the chosen tracks hold no audio, only data", true};
    if (auto problem = CheckRangeMeetsTracks(disc, plan, from, to)) return PlanError{*problem};
    const std::uint32_t leadOut = disc.toc.StartLBA[disc.toc.TrackCount];  // a copy: the record is packed
    if (from || to) CutRuns(disc, plan, from.value_or(0), to.value_or(leadOut));
    // With runs [0, 1000) and [3000, 5000), the range 1500 to 2500 passes the checks above but
    // cuts both runs away.
    if (plan.runs.empty())
        return PlanError{"the chosen range holds no audio: it lies in data tracks or between sessions", true};
    return plan;
}

}  // namespace tunavox::tool
