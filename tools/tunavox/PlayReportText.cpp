// The two text reports: the terminal's live status line and plain lines.
#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/StatusLine.h"

namespace tunavox::tool {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr char kClearToEnd[] = "\x1b[K";

std::string Skipped(const PlayPlan& plan, const DiscLayout& disc) {
    if (plan.skippedDataTracks.empty()) return {};
    std::string text = plan.skippedDataTracks.size() == 1 ? "; data track " : "; data tracks ";
    for (std::size_t i = 0; i < plan.skippedDataTracks.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(disc.Number(plan.skippedDataTracks[i]));
    }
    return text + " skipped";
}

void PrintBegin(std::FILE* stream, const PlaySession& session, const std::string& source) {
    std::fprintf(stream, "Playing %s of %s (%s)%s\n", DescribeTracks(session.Plan(), session.Disc()).c_str(),
                 source.c_str(), FormatClock(session.Plan().Frames()).c_str(),
                 Skipped(session.Plan(), session.Disc()).c_str());
}

// Where playing ended, as a position in the chosen tracks: a jump makes
// it differ from the time listened.
void PrintEnd(std::FILE* stream, const PlaySession& session) {
    const char* how = session.Quit() ? "Quit at" : session.StoppedShort() ? "Ended early at" : "Finished at";
    const PlayerView& view = session.View();
    const std::string track = view.trackNumber ? ", in track " + std::to_string(view.trackNumber) : std::string();
    std::fprintf(stream, "%s %s of %s%s\n", how, FormatClock(view.playedFrames).c_str(),
                 FormatClock(view.planFrames).c_str(), track.c_str());
}

class StatusLineReport final : public PlayReport {
public:
    explicit StatusLineReport(std::FILE* stream) : stream_(stream) {}

    void Begin(const PlaySession& session, const std::string& source) override {
        PrintBegin(stream_, session, source);
        std::fprintf(stream_,
                     "keys: space pause/resume, left/right -/+10 s, n/p next/previous track, "
                     "+/- volume, [/] balance, s stop, q quit\n");
    }

    void Show(const PlaySession& session, const std::vector<PlayEvent>& events,
              std::chrono::steady_clock::time_point now) override {
        for (const PlayEvent& event : events) {
            if (event.kind == EventKind::StoppedShort) {
                std::fprintf(stream_, "\r%s%s\n", DescribeShortStop(event, session.Disc()).c_str(), kClearToEnd);
            }
        }
        if (events.empty() && now - drawn_ < kRedrawInterval) return;
        drawn_ = now;
        std::fprintf(stream_, "\r%s%s", FormatStatusLine(session.View()).c_str(), kClearToEnd);
        std::fflush(stream_);
    }

    void End(const PlaySession& session) override {
        std::fprintf(stream_, "\r%s%s\n", FormatStatusLine(session.View()).c_str(), kClearToEnd);
        PrintEnd(stream_, session);
        std::fflush(stream_);
    }

private:
    std::FILE* stream_;
    std::chrono::steady_clock::time_point drawn_{};
};

class PlainReport final : public PlayReport {
public:
    explicit PlainReport(std::FILE* stream) : stream_(stream) {}

    void Begin(const PlaySession& session, const std::string& source) override {
        PrintBegin(stream_, session, source);
        std::fflush(stream_);
    }

    void Show(const PlaySession& session, const std::vector<PlayEvent>& events,
              std::chrono::steady_clock::time_point) override {
        for (const PlayEvent& event : events) {
            if (event.kind == EventKind::Track) {
                const DiscLayout& disc = session.Disc();
                std::fprintf(stream_, "track %u/%u  starts %s  length %s\n", disc.Number(event.track),
                             disc.LastNumber(), FormatMsf(event.trackStart + kMsfLbaOffset).c_str(),
                             FormatClock(TrackEnd(session.Disc(), event.track) - event.trackStart).c_str());
            } else if (event.kind == EventKind::StoppedShort) {
                std::fprintf(stream_, "%s\n", DescribeShortStop(event, session.Disc()).c_str());
            }
        }
        if (!events.empty()) std::fflush(stream_);
    }

    void End(const PlaySession& session) override {
        PrintEnd(stream_, session);
        std::fflush(stream_);
    }

private:
    std::FILE* stream_;
};

}  // namespace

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

std::string DescribeShortStop(const PlayEvent& stop, const DiscLayout& disc) {
    return "The player stopped at " + FormatMsf(stop.frame + kMsfLbaOffset) + " in track " +
           std::to_string(disc.Number(stop.track)) +
           ": the drive could not read the disc there (clean the disc, or try another drive)";
}

std::unique_ptr<PlayReport> MakeStatusLineReport(std::FILE* stream) {
    return std::make_unique<StatusLineReport>(stream);
}
std::unique_ptr<PlayReport> MakePlainReport(std::FILE* stream) { return std::make_unique<PlainReport>(stream); }

}  // namespace tunavox::tool
