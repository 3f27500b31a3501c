// The two text reports: the terminal's live status line and plain lines.
#include "tools/tunavox/DisplayWidth.h"
#include "tools/tunavox/KeyHint.h"
#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/StatusLine.h"
#include "tools/tunavox/Terminal.h"

namespace tunavox::tool {
namespace {

// Turns a play session's state and events into text on a stdio stream, either as one line redrawn
// in place or as plain lines that are only appended. Each report keeps its own titles, which
// Titles replaces when an online lookup ends; the Print functions they share write the opening,
// lookup and closing texts and leave flushing to the caller. Show takes the events of a poll,
// writes lasting lines for some of them and, in the live report, then redraws the status line
// beneath. End writes the closing line from the session's last view.
constexpr char kClearToScreenEnd[] = "\x1b[J";
constexpr auto kNoteTime = std::chrono::seconds(2);

// What the status line says of a key that had nothing to do.
const char* NoteOf(EventKind kind) {
    switch (kind) {
    case EventKind::NoNextTrack: return "no next track";
    case EventKind::NoPreviousTrack: return "no previous track";
    // Null means the event has no note, so Show leaves a note already on display alone.
    default: return nullptr;
    }
}

// Starts with "; " because PrintBegin appends it straight after the closing parenthesis. The plan
// holds table positions, which Number turns into the disc's own numbers: two tracks numbered 1 and
// 9 give "; data tracks 1, 9 skipped".
std::string Skipped(const PlayPlan& plan, const DiscLayout& disc) {
    if (plan.skippedDataTracks.empty()) return {};
    std::string text = plan.skippedDataTracks.size() == 1 ? "; data track " : "; data tracks ";
    for (std::size_t i = 0; i < plan.skippedDataTracks.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(disc.Number(plan.skippedDataTracks[i]));
    }
    return text + " skipped";
}

void PrintBegin(std::FILE* stream, const PlaySession& session, const std::string& source, const DiscText& text) {
    std::fprintf(stream, "Playing %s of %s (%s)%s\n", DescribeTracks(session.Plan(), session.Disc()).c_str(),
                 source.c_str(), FormatClock(session.Plan().Frames()).c_str(),
                 Skipped(session.Plan(), session.Disc()).c_str());
    if (text.album.empty() && text.artist.empty()) return;
    std::fprintf(stream, "%s%s%s\n", text.album.c_str(), text.album.empty() || text.artist.empty() ? "" : " by ",
                 text.artist.c_str());
}

// What an online lookup brought: the album and artist with their source,
// and its notes.
void PrintTitles(std::FILE* stream, const DiscText& text, bool found) {
    if (found) {
        const std::string album = text.album + (text.album.empty() || text.artist.empty() ? "" : " by ") + text.artist;
        std::fprintf(stream, "Titles from %s: %s\n", text.source.c_str(), album.c_str());
    }
    // Notes are printed even when nothing was found.
    for (const std::string& note : text.notes) std::fprintf(stream, "note: %s\n", note.c_str());
}

// Where playing ended, as a position in the chosen tracks: a jump makes
// it differ from the time listened.
void PrintEnd(std::FILE* stream, const PlaySession& session) {
    // Quit is tested first, so it wins when the session had also stopped short. A short stop stays
    // recorded after play goes on with the next track, so such a session still ends with "Ended
    // early at".
    const char* how = session.Quit() ? "Quit at" : session.StoppedShort() ? "Ended early at" : "Finished at";
    const PlayerView& view = session.View();
    const std::string track = view.trackNumber ? ", in track " + std::to_string(view.trackNumber) : std::string();
    std::fprintf(stream, "%s %s of %s%s\n", how, FormatClock(view.playedFrames).c_str(),
                 FormatClock(view.planFrames).c_str(), track.c_str());
}

// The live line is redrawn in place. It keeps off the terminal's last
// column: a line that fills it leaves the cursor waiting to wrap, where
// clearing to the end would erase its last character. Between redraws the
// cursor waits at the line's start, where it stays when a narrowed terminal
// rewraps the line; clearing to the end of the screen then removes the
// rewrapped rest, and no trail of old lines is left.
class StatusLineReport final : public PlayReport {
public:
    StatusLineReport(std::FILE* stream, DiscText text) : stream_(stream), text_(std::move(text)) {}

    void Begin(const PlaySession& session, const std::string& source) override {
        PrintBegin(stream_, session, source, text_);
        for (const std::string& line : KeyHintLines(Columns())) std::fprintf(stream_, "%s\n", line.c_str());
    }

    void Show(const PlaySession& session, const std::vector<PlayEvent>& events,
              std::chrono::steady_clock::time_point now) override {
        // Events are handled before the redraw limit below, so none is lost when a redraw is
        // skipped. If one batch holds two notes, the later one is shown.
        for (const PlayEvent& event : events) {
            if (event.kind == EventKind::StoppedShort) {
                // The text overwrites the live line and its newline makes it permanent; the Draw
                // that follows puts the live line back below it.
                std::fprintf(stream_, "\r%s%s\n", DescribeShortStop(event, session.Disc()).c_str(), kClearToScreenEnd);
            }
            if (event.kind == EventKind::Track) PrintTrackTitle(session.Disc().Number(event.track));
            if (const char* note = NoteOf(event.kind)) {
                note_ = note;
                noteUntil_ = now + kNoteTime;
            }
        }
        // Expiry alone forces no redraw: the note leaves the screen with the next one.
        if (!note_.empty() && now >= noteUntil_) note_.clear();
        const unsigned columns = Columns();
        // Any event or a change of width redraws at once; otherwise the line waits for the
        // interval, however often Show is called.
        if (events.empty() && columns == drawnColumns_ && now - drawn_ < kRedrawInterval) return;
        drawn_ = now;
        Draw(session, columns);
        std::fflush(stream_);
    }

    void Titles(const PlaySession& session, DiscText text, bool found) override {
        // Replaced first, since the track title and the redrawn line below both read it.
        text_ = std::move(text);
        std::fprintf(stream_, "\r%s", kClearToScreenEnd);
        PrintTitles(stream_, text_, found);
        // The current track may have started before its title was known, so it is named now.
        if (found && session.View().trackNumber) PrintTrackTitle(session.View().trackNumber);
        Draw(session, Columns());
        std::fflush(stream_);
    }

    void Suspend(const PlaySession& session) override {
        Draw(session, Columns());
        std::fputc('\n', stream_);
        std::fflush(stream_);
        // Makes the last draw look long past, so that the next Show redraws without waiting for
        // the interval.
        drawn_ = {};
    }

    void End(const PlaySession& session) override {
        // The view may have moved on since the last redraw, so the line left on screen is brought
        // up to date first.
        Draw(session, Columns());
        std::fputc('\n', stream_);
        PrintEnd(stream_, session);
        std::fflush(stream_);
    }

private:
    unsigned Columns() const { return TerminalColumns(fileno(stream_)); }

    // Leaves flushing to the caller. The width must be at least 1, because the subtraction is
    // unsigned; 80 columns leave 79 for the text.
    void Draw(const PlaySession& session, unsigned columns) {
        drawnColumns_ = columns;
        const std::string title = TrackTitle(text_, session.View().trackNumber);
        const std::string line = FitStatusLine(session.View(), columns - 1, note_, title);
        std::fprintf(stream_, "\r%s%s\r", line.c_str(), kClearToScreenEnd);
    }

    // A track that starts is named above the live line, cut to the width.
    void PrintTrackTitle(unsigned number) {
        const std::string title = TrackTitle(text_, number);
        if (title.empty()) return;
        const std::string line = "track " + std::to_string(number) + ": " + title;
        std::fprintf(stream_, "\r%s%s\n", CutToWidth(line, Columns() - 1).c_str(), kClearToScreenEnd);
    }

    std::FILE* stream_;
    DiscText text_;
    std::chrono::steady_clock::time_point drawn_{};
    // Zero matches no usable width, so the first Show draws.
    unsigned drawnColumns_ = 0;
    std::string note_;  // what a key could not do, shown for a while
    std::chrono::steady_clock::time_point noteUntil_{};
};

// Uses no cursor control, so its output also suits a file or pipe. Only track starts and short
// stops get a line; pauses, jumps, volume changes and refused keys are passed over.
class PlainReport final : public PlayReport {
public:
    PlainReport(std::FILE* stream, DiscText text) : stream_(stream), text_(std::move(text)) {}

    void Begin(const PlaySession& session, const std::string& source) override {
        PrintBegin(stream_, session, source, text_);
        std::fflush(stream_);
    }

    void Show(const PlaySession& session, const std::vector<PlayEvent>& events,
              std::chrono::steady_clock::time_point) override {
        for (const PlayEvent& event : events) {
            if (event.kind == EventKind::Track) {
                const DiscLayout& disc = session.Disc();
                const std::string title = TrackTitle(text_, disc.Number(event.track));
                // The start comes from the table of contents, not from the event's play position,
                // so a jump into the middle of a track still prints where the track begins. MSF
                // time counts two seconds more than the block address, hence the offset. The
                // length runs to where the audio ends, which can be before the next track's start.
                std::fprintf(stream_, "track %u/%u  starts %s  length %s%s%s\n", disc.Number(event.track),
                             disc.LastNumber(), FormatMsf(event.trackStart + kMsfLbaOffset).c_str(),
                             FormatClock(TrackEnd(session.Disc(), event.track) - event.trackStart).c_str(),
                             title.empty() ? "" : "  ", title.c_str());
            } else if (event.kind == EventKind::StoppedShort) {
                std::fprintf(stream_, "%s\n", DescribeShortStop(event, session.Disc()).c_str());
            }
        }
        // Show is also called when nothing happened; flushing after events lets a reader of a pipe
        // see them at once.
        if (!events.empty()) std::fflush(stream_);
    }

    void Titles(const PlaySession&, DiscText text, bool found) override {
        text_ = std::move(text);
        PrintTitles(stream_, text_, found);
        std::fflush(stream_);
    }

    void End(const PlaySession& session) override {
        PrintEnd(stream_, session);
        std::fflush(stream_);
    }

private:
    std::FILE* stream_;
    DiscText text_;
};

}  // namespace

// Runs of 1 to 3 and 5 to 5 give "tracks 1-3, 5": the count is 3 + 1 = 4, hence the plural. The
// count uses table positions, the text the disc's numbers.
std::string DescribeTracks(const PlayPlan& plan, const DiscLayout& disc) {
    std::string text;
    unsigned count = 0;
    for (const PlayRun& run : plan.runs) {
        if (!text.empty()) text += ", ";
        text += std::to_string(disc.Number(run.firstTrack));
        if (run.lastTrack != run.firstTrack) text.append("-").append(std::to_string(disc.Number(run.lastTrack)));
        count += run.lastTrack - run.firstTrack + 1;
    }
    return (count == 1 ? "track " : "tracks ") + text;
}

// The frame is the first one not delivered: a play from frame 1000 that delivered 500 frames
// stopped at 1500.
std::string DescribeShortStop(const PlayEvent& stop, const DiscLayout& disc) {
    return "The player stopped at " + FormatMsf(stop.frame + kMsfLbaOffset) + " in track " +
           std::to_string(disc.Number(stop.track)) +
           ": the drive could not read the disc there (clean the disc, or try another drive)";
}

// The caller owns the report but keeps the stream, which must stay open as long as the report is
// used.
std::unique_ptr<PlayReport> MakeStatusLineReport(std::FILE* stream, DiscText text) {
    return std::make_unique<StatusLineReport>(stream, std::move(text));
}
std::unique_ptr<PlayReport> MakePlainReport(std::FILE* stream, DiscText text) {
    return std::make_unique<PlainReport>(stream, std::move(text));
}

}  // namespace tunavox::tool
