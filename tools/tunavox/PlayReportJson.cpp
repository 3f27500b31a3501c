// The --json report: one JSON object per line, for every event, every
// answer to a command, and once a second while playing; a last status at
// the end of the chosen tracks comes before "finished".
#include "tools/tunavox/PlayReport.h"

#include <nlohmann/json.hpp>

namespace tunavox::tool {
namespace {

constexpr auto kStatusInterval = std::chrono::seconds(1);

// The fields shared by every line except an answer, read from the session's view at the time of
// the call. Title and performer are left out when the text has no entry for the current track, so
// a reader must not expect the keys.
nlohmann::json Snapshot(const PlaySession& session, const char* event, const DiscText& text) {
    const PlayerView& view = session.View();
    nlohmann::json snapshot = {
        {"event", event},
        {"state", StateName(view.state)},
        {"track", view.trackNumber},
        {"trackPosition", view.times.TrackPosition},
        {"trackLength", view.times.TrackLength},
        {"discPosition", view.times.DiscPosition},
        {"discLength", view.times.DiscLength},
        {"played", view.playedFrames},
        {"planLength", view.planFrames},
        {"volume", {{"left", view.volume.LeftVolume}, {"right", view.volume.RightVolume}}},
    };
    if (const auto track = text.tracks.find(view.trackNumber); track != text.tracks.end()) {
        snapshot["title"] = track->second.title;
        snapshot["performer"] = track->second.performer;
    }
    return snapshot;
}

// Keeps the text in use, which Titles replaces for all later lines, and the time the status lines
// are counted from. The stream is the caller's and is not closed here.
class JsonReport final : public PlayReport {
public:
    JsonReport(std::FILE* stream, DiscText text, std::optional<nlohmann::json> discIds)
        : stream_(stream), text_(std::move(text)), discIds_(std::move(discIds)) {}

    void Begin(const PlaySession& session, const std::string& source) override {
        const DiscLayout& disc = session.Disc();
        nlohmann::json runs = nlohmann::json::array();
        for (const PlayRun& run : session.Plan().runs) {
            // Runs hold table places; the JSON gives the disc's numbers, as do the skipped tracks
            // below. The frames stay LBAs, with the end exclusive.
            runs.push_back({{"start", run.start},
                            {"end", run.end},
                            {"firstTrack", disc.Number(run.firstTrack)},
                            {"lastTrack", disc.Number(run.lastTrack)}});
        }
        nlohmann::json skipped = nlohmann::json::array();
        for (unsigned track : session.Plan().skippedDataTracks) skipped.push_back(disc.Number(track));
        nlohmann::json begin = Snapshot(session, "start", text_);
        begin["source"] = source;
        if (!text_.Empty()) {
            begin["album"] = text_.album;
            begin["artist"] = text_.artist;
            begin["textSource"] = text_.source;
        }
        if (discIds_) begin["discIds"] = *discIds_;
        begin["runs"] = runs;
        begin["skippedDataTracks"] = skipped;
        Print(begin);
    }

    void Show(const PlaySession& session, const std::vector<PlayEvent>& events,
              std::chrono::steady_clock::time_point now) override {
        for (const PlayEvent& event : events) {
            // The periodic status below stops once the state is Finished, so the final position is
            // printed here, ahead of the event itself.
            if (event.kind == EventKind::Finished) Print(Snapshot(session, "status", text_));
            // Events from one poll share the same view, so their positions are alike; what belongs
            // to the single event is in the fields added below.
            nlohmann::json line = Snapshot(session, EventName(event.kind), text_);
            // An event without a track stays 0. Converted, it would name a number just below the
            // disc's first, such as 4 on a disc that starts at 5.
            line["eventTrack"] = event.track ? session.Disc().Number(event.track) : 0;
            line["frame"] = event.frame;
            if (event.kind == EventKind::Track) line["trackStart"] = event.trackStart;
            Print(line);
        }
        // Events do not delay the periodic status. If one was due at 10.0 s and the poll comes at
        // 11.08, the mark moves to 11.0 and the next is due at 12.0, so late polls do not add up.
        // After a gap of two seconds or more, such as a stopped program, the mark jumps to now
        // instead of sending a burst to catch up.
        if (session.View().state == PlayState::Finished || now - lastStatus_ < kStatusInterval) return;
        // One a second on average: the next is due a second after this one was.
        lastStatus_ = now - lastStatus_ < 2 * kStatusInterval ? lastStatus_ + kStatusInterval : now;
        Print(Snapshot(session, "status", text_));
    }

    void Titles(const PlaySession& session, DiscText text, bool found) override {
        // Replaced before the snapshot, so that this line already carries the new title of the
        // current track.
        text_ = std::move(text);
        nlohmann::json titles = Snapshot(session, "titles", text_);
        titles["found"] = found;
        // Unlike in the start object, these keys are present even when the lookup found nothing.
        titles["album"] = text_.album;
        titles["artist"] = text_.artist;
        titles["textSource"] = text_.source;
        nlohmann::json tracks = nlohmann::json::array();
        for (const auto& [number, track] : text_.tracks)
            tracks.push_back({{"number", number}, {"title", track.title}, {"performer", track.performer}});
        titles["tracks"] = tracks;
        titles["notes"] = text_.notes;
        Print(titles);
    }

    void Answer(const std::string& command, const std::optional<std::string>& error) override {
        // Has no snapshot, as no session is passed in; "error" is present only when "ok" is false.
        nlohmann::json answer{{"event", "answer"}, {"command", command}, {"ok", !error}};
        if (error) answer["error"] = *error;
        Print(answer);
    }

    void End(const PlaySession& session) override {
        nlohmann::json end = Snapshot(session, "end", text_);
        end["quit"] = session.Quit();
        end["stoppedShort"] = session.StoppedShort().has_value();
        Print(end);
    }

private:
    void Print(const nlohmann::json& line) {
        // dump() without an indent escapes line breaks inside strings, so one object stays one
        // line. It throws on a string that is not valid UTF-8.
        std::fprintf(stream_, "%s\n", line.dump().c_str());
        // A pipe is buffered in blocks, so without the flush a script would get events late and in
        // bunches.
        std::fflush(stream_);
    }

    std::FILE* stream_;
    DiscText text_;
    std::optional<nlohmann::json> discIds_;
    // When the last periodic status was due, which can be a little before it was printed.
    std::chrono::steady_clock::time_point lastStatus_{};
};

}  // namespace

std::unique_ptr<PlayReport> MakeJsonReport(std::FILE* stream, DiscText text, std::optional<nlohmann::json> discIds) {
    return std::make_unique<JsonReport>(stream, std::move(text), std::move(discIds));
}

}  // namespace tunavox::tool
