// What `play` and `render` play: the audio tracks a person chose, as runs of
// consecutive audio frames between the data tracks, each run one play
// command to the library.
#pragma once

#include "tunavox/Records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tunavox::tool {

inline constexpr std::uint32_t kFramesPerSecond = 75;
inline constexpr std::uint64_t kSamplesPerFrame = 588;  // stereo samples in a CD frame, at 44100 Hz
inline constexpr std::uint32_t kMsfLbaOffset = 150;     // LBA 0 is MSF 00:02:00
// Between the first session's audio and a second session's first track:
// the lead-out (90 s), the next lead-in (60 s) and the track's pregap (2 s).
inline constexpr std::uint32_t kSessionGapFrames = 6750 + 4500 + 150;

// TRACKS as typed, in the disc's numbers: "3", "3-5", "3-" or nothing
// (every track).
struct TrackSpan {
    std::optional<unsigned> first;  // none: from the first track
    std::optional<unsigned> last;   // none: to the last track
};

// The disc as the drive describes it. Tracks are counted from 1 in the
// library's table; a disc numbers them from its own first track number,
// which is what a person reads on the sleeve.
struct DiscLayout {
    TocRecord toc{};
    // Where the last session's first track starts, when the disc has more
    // than one session (READ TOC format 1); none for a single session.
    std::optional<std::uint32_t> lastSessionStart;
    unsigned firstTrackNumber = 1;
    // Where the audio ends of a track (from 1) that a data track with a
    // pregap of data sectors follows.
    std::map<unsigned, std::uint32_t> audioEnds;

    // The disc's number of the track at the table's place (from 1), and back.
    unsigned Number(unsigned track) const { return track + firstTrackNumber - 1; }
    unsigned Place(unsigned number) const { return number + 1 - firstTrackNumber; }
    unsigned LastNumber() const { return Number(toc.TrackCount); }
};

// Frames [start, end) of consecutive audio tracks.
struct PlayRun {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    unsigned firstTrack = 0;
    unsigned lastTrack = 0;
};

struct PlayPlan {
    std::vector<PlayRun> runs;
    std::vector<unsigned> skippedDataTracks;
    std::uint32_t Frames() const;
    // The run that holds the track, if any.
    std::optional<std::size_t> RunOfTrack(unsigned track) const;
};

// "3", "3-5", "3-", "" into a span; an error message for anything else.
std::variant<TrackSpan, std::string> ParseTracks(const std::string& text);
// Spans joined by commas, "1,3-5", into the spans in the order typed; an
// error message for anything else.
std::variant<std::vector<TrackSpan>, std::string> ParseTrackChoice(const std::string& text);
// "MM:SS:FF" or "MM:SS" as an MSF address into an LBA; an error message
// for anything else.
std::variant<std::uint32_t, std::string> ParseMsf(const std::string& text);
std::string FormatMsf(std::uint32_t frames);    // frames as MM:SS:FF
std::string FormatClock(std::uint32_t frames);  // frames as M:SS

// The track of the table of contents that holds the frame; 0 for none.
unsigned TrackHolding(const TocRecord& toc, std::uint32_t frame);

// Where track t (from 1) ends for playing: the next track's start, but for
// the last audio track before a later session the end of the first
// session's audio, and for one before a data track where its audio ends.
std::uint32_t TrackEnd(const DiscLayout& disc, unsigned track);

struct PlanError {
    std::string message;
    bool noAudio = false;  // the choice is valid but holds no audio frame
};

// The runs of audio tracks in the span, cut to [from, to) when given; an
// error when the span or the range lies outside the disc or holds no audio.
std::variant<PlayPlan, PlanError> MakePlan(const DiscLayout& disc, const TrackSpan& span,
                                           std::optional<std::uint32_t> from, std::optional<std::uint32_t> to);
// The same for several spans, each after the one before: tracks the spans
// leave out between them split the runs as data tracks do.
std::variant<PlayPlan, PlanError> PlanTracks(const DiscLayout& disc, const std::vector<TrackSpan>& spans,
                                             std::optional<std::uint32_t> from, std::optional<std::uint32_t> to);

}  // namespace tunavox::tool
