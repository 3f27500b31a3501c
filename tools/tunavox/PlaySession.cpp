#include "tools/tunavox/PlaySession.h"

#include <algorithm>

namespace tunavox::tool {
namespace {

constexpr LONG kJumpFrames = 10 * kFramesPerSecond;
// p within this much of a track's start goes to the track before it;
// later it starts the track again.
constexpr std::uint32_t kRestartFrames = 3 * kFramesPerSecond;
constexpr int kVolumeStep = 16;
constexpr int kBalanceSteps = 8;

// The library's times, with a track's length cut to where its audio ends
// (before a data track's pregap or a session's end).
TitleTimeRecord AudioTimes(const DiscLayout& disc, TitleTimeRecord times) {
    const unsigned track = TrackHolding(disc.toc, times.DiscPosition);
    if (track == 0) return times;
    const std::uint32_t audioEnd = TrackEnd(disc, track);
    const std::uint32_t start = disc.toc.StartLBA[track - 1];
    times.TrackLength = audioEnd - start;
    times.TrackRemaining = audioEnd > times.DiscPosition ? audioEnd - times.DiscPosition : 0;
    return times;
}

}  // namespace

const char* StateName(PlayState state) {
    switch (state) {
    case PlayState::Playing: return "playing";
    case PlayState::Paused: return "paused";
    case PlayState::Stopped: return "stopped";
    case PlayState::Finished: return "finished";
    }
    return "";
}

const char* EventName(EventKind kind) {
    switch (kind) {
    case EventKind::Track: return "track";
    case EventKind::Paused: return "paused";
    case EventKind::Resumed: return "resumed";
    case EventKind::Stopped: return "stopped";
    case EventKind::Jumped: return "jumped";
    case EventKind::Volume: return "volume";
    case EventKind::NoNextTrack: return "noNextTrack";
    case EventKind::NoPreviousTrack: return "noPreviousTrack";
    case EventKind::StoppedShort: return "stopped-short";
    case EventKind::Finished: return "finished";
    }
    return "";
}

PlaySession::PlaySession(PlayerControl& control, DiscLayout disc, PlayPlan plan, AfterShortStop afterShortStop,
                         DeliveredFrames delivered)
    : control_(control),
      disc_(disc),
      plan_(std::move(plan)),
      afterShortStop_(afterShortStop),
      delivered_(std::move(delivered)) {
    view_.lastTrackNumber = disc_.LastNumber();
    view_.planFrames = plan_.Frames();
}

LONG PlaySession::Start() {
    const PlayRun& first = plan_.runs.front();
    if (const LONG result = PlayFrom(first.firstTrack, first.start); result != 0) return result;
    control_.CDGetVolume(view_.volume);
    level_ = std::max(view_.volume.LeftVolume, view_.volume.RightVolume);
    return 0;
}

LONG PlaySession::PlayFrom(unsigned track, std::uint32_t start) {
    const auto run = plan_.RunOfTrack(track);
    if (!run) return 0;
    const PlayRun& chosen = plan_.runs[*run];
    const std::uint32_t begin = std::max(start, chosen.start);
    // Whole tracks go by number, as a person chooses them; a cut range by address.
    const bool wholeTracks =
        begin == disc_.toc.StartLBA[track - 1] && chosen.end == disc_.toc.StartLBA[chosen.lastTrack];
    // Counted before the command: a fast output receives frames at once.
    const std::uint64_t deliveredBefore = delivered_();
    const LONG result =
        wholeTracks ? control_.CDPlay(UBYTE(track), UBYTE(chosen.lastTrack)) : control_.CDPlayAddr(begin, chosen.end);
    if (result != 0) return result;
    run_ = *run;
    resumeAt_.reset();
    playStart_ = begin;
    deliveredAtStart_ = deliveredBefore;
    view_.state = PlayState::Playing;
    return 0;
}

LONG PlaySession::PlayTrack(unsigned track) { return PlayFrom(track, TrackStartInPlan(track)); }

// Where the plan starts playing the track: its start, or where a range cut it.
std::uint32_t PlaySession::TrackStartInPlan(unsigned track) const {
    const auto run = plan_.RunOfTrack(track);
    const std::uint32_t start = disc_.toc.StartLBA[track - 1];
    return run ? std::max(start, plan_.runs[*run].start) : start;
}

// The disc frame `played` frames into the plan; none outside it.
std::optional<std::uint32_t> PlaySession::FrameOfPlayed(std::int64_t played) const {
    if (played < 0) return std::nullopt;
    for (const PlayRun& run : plan_.runs) {
        if (played < std::int64_t(run.end - run.start)) return std::uint32_t(run.start + played);
        played -= run.end - run.start;
    }
    return std::nullopt;
}

// A jump is a play command from the frame it lands on, so that the frames
// the output receives count from a known start; it crosses tracks within the
// plan and stops at its ends. While paused it waits for the resume, so that
// nothing is heard before then.
LONG PlaySession::Jump(LONG frames) {
    const std::int64_t last = std::int64_t(plan_.Frames()) - 1;
    const auto played = std::uint32_t(std::clamp<std::int64_t>(std::int64_t(view_.playedFrames) + frames, 0, last));
    const std::uint32_t target = *FrameOfPlayed(played);
    keyEvents_.push_back({EventKind::Jumped, view_.track, target});
    if (view_.state != PlayState::Paused) return PlayFrom(TrackHolding(disc_.toc, target), target);
    resumeAt_ = target;
    ShowPosition(target, played);
    return 0;
}

// The view of a position the player has not reached yet.
void PlaySession::ShowPosition(std::uint32_t frame, std::uint32_t played) {
    const TocRecord& toc = disc_.toc;
    const unsigned track = TrackHolding(toc, frame);
    const std::uint32_t start = toc.StartLBA[track - 1];
    const std::uint32_t next = toc.StartLBA[track];
    const std::uint32_t leadOut = toc.StartLBA[toc.TrackCount];
    const TitleTimeRecord times{frame - start, next - frame,    next - start,
                                frame,         leadOut - frame, leadOut - toc.StartLBA[0]};
    view_.times = AudioTimes(disc_, times);
    view_.playedFrames = played;
    view_.track = track;
    view_.trackNumber = disc_.Number(track);
}

LONG PlaySession::ChangeTrack(int direction) {
    const unsigned track = view_.track;
    const bool intoTrack = track != 0 && view_.times.DiscPosition >= TrackStartInPlan(track) + kRestartFrames;
    if (direction < 0 && intoTrack) return PlayTrack(track);
    if (const auto neighbour = NeighbourTrack(track, direction)) return PlayTrack(*neighbour);
    keyEvents_.push_back(
        {direction > 0 ? EventKind::NoNextTrack : EventKind::NoPreviousTrack, track, view_.times.DiscPosition});
    return 0;
}

std::optional<unsigned> PlaySession::NeighbourTrack(unsigned track, int direction) const {
    if (track == 0) return plan_.runs.front().firstTrack;
    for (int t = int(track) + direction; t >= 1 && t <= int(disc_.toc.TrackCount); t += direction) {
        if (plan_.RunOfTrack(unsigned(t))) return unsigned(t);
    }
    return std::nullopt;
}

LONG PlaySession::Handle(Key key) {
    const bool holdsRange = view_.state == PlayState::Playing || view_.state == PlayState::Paused;
    switch (key) {
    case Key::PauseResume:
        if (view_.state == PlayState::Stopped)
            return PlayTrack(view_.track ? view_.track : plan_.runs.front().firstTrack);
        if (!holdsRange) return 0;
        {
            const bool pause = view_.state == PlayState::Playing;
            keyEvents_.push_back(
                {pause ? EventKind::Paused : EventKind::Resumed, view_.track, view_.times.DiscPosition});
            if (!pause && resumeAt_) return PlayFrom(TrackHolding(disc_.toc, *resumeAt_), *resumeAt_);
            view_.state = pause ? PlayState::Paused : PlayState::Playing;
            return control_.CDResume(pause);
        }
    case Key::Back:
    case Key::Forward:
        if (!holdsRange) return 0;
        return Jump(key == Key::Forward ? kJumpFrames : -kJumpFrames);
    case Key::Next: return ChangeTrack(1);
    case Key::Previous: return ChangeTrack(-1);
    case Key::VolumeUp: return ChangeVolume(kVolumeStep, 0);
    case Key::VolumeDown: return ChangeVolume(-kVolumeStep, 0);
    case Key::BalanceLeft: return ChangeVolume(0, -1);
    case Key::BalanceRight: return ChangeVolume(0, 1);
    case Key::Stop:
        if (!holdsRange) return 0;
        view_.state = PlayState::Stopped;
        resumeAt_.reset();
        keyEvents_.push_back({EventKind::Stopped, view_.track, view_.times.DiscPosition});
        return control_.CDStop();
    case Key::Quit:
        quit_ = true;
        view_.state = PlayState::Finished;
        return control_.CDStop();
    }
    return 0;
}

LONG PlaySession::ChangeVolume(int levelStep, int balanceStep) {
    level_ = std::clamp(level_ + levelStep, 0, 255);
    balance_ = std::clamp(balance_ + balanceStep, -kBalanceSteps, kBalanceSteps);
    // Balance to one side lowers the other channel.
    const int left = balance_ > 0 ? level_ * (kBalanceSteps - balance_) / kBalanceSteps : level_;
    const int right = balance_ < 0 ? level_ * (kBalanceSteps + balance_) / kBalanceSteps : level_;
    const VolumeRecord volume{UBYTE(right), UBYTE(left), 0, 0};
    const LONG result = control_.CDSetVolume(volume);
    if (result == 0) {
        view_.volume = volume;
        keyEvents_.push_back({EventKind::Volume, view_.track, view_.times.DiscPosition});
    }
    return result;
}

std::vector<PlayEvent> PlaySession::Poll() {
    std::vector<PlayEvent> events = std::move(keyEvents_);
    keyEvents_.clear();
    if (view_.state == PlayState::Playing || view_.state == PlayState::Paused) Follow(events);
    return events;
}

void PlaySession::Follow(std::vector<PlayEvent>& events) {
    const bool active = control_.CDActive();
    const unsigned title = control_.CDCurrentTitle();
    TitleTimeRecord times{};
    control_.CDTitleTime(times);
    // A position counts only while a track holds it: between the calls
    // above the player may have ended its range, or moved into the next
    // track, which the next poll then sees.
    const bool placed = times.TrackLength != 0;
    const bool sameTrack = title == TrackHolding(disc_.toc, times.DiscPosition);
    if (placed && !resumeAt_) {
        view_.times = AudioTimes(disc_, times);
        view_.playedFrames = PlayedFrames(times.DiscPosition);
    }
    if (view_.state == PlayState::Paused) return;
    if (!active) return RunEnded(events);
    if (!placed) return;
    const std::uint32_t position = times.DiscPosition;
    if (sameTrack && title != 0 && title != view_.track) {
        view_.track = title;
        view_.trackNumber = disc_.Number(title);
        events.push_back({EventKind::Track, title, position, disc_.toc.StartLBA[title - 1]});
    }
}

// Where the player stopped when it streamed fewer frames than the run
// holds: it dropped the range at a read error. The output's count says it,
// whatever the polls saw of the position.
std::optional<std::uint32_t> PlaySession::ShortStop() const {
    const std::uint32_t end = plan_.runs[run_].end;
    const std::uint64_t stop = playStart_ + (delivered_() - deliveredAtStart_);
    return stop < end ? std::optional<std::uint32_t>(std::uint32_t(stop)) : std::nullopt;
}

void PlaySession::RunEnded(std::vector<PlayEvent>& events) {
    if (const auto stop = ShortStop()) {
        const unsigned track = TrackHolding(disc_.toc, *stop);
        stoppedShort_ = PlayEvent{EventKind::StoppedShort, track, *stop};
        events.push_back(*stoppedShort_);
        const auto next = NeighbourTrack(track, 1);
        if (afterShortStop_ == AfterShortStop::Finish || !next || PlayTrack(*next) != 0) Finish(events);
        return;
    }
    if (run_ + 1 < plan_.runs.size() && PlayFrom(plan_.runs[run_ + 1].firstTrack, plan_.runs[run_ + 1].start) == 0) {
        return;
    }
    Finish(events);
}

void PlaySession::Finish(std::vector<PlayEvent>& events) {
    view_.state = PlayState::Finished;
    if (!stoppedShort_) view_.playedFrames = plan_.Frames();
    events.push_back({EventKind::Finished, view_.track, view_.times.DiscPosition});
}

std::uint32_t PlaySession::PlayedFrames(std::uint32_t position) const {
    std::uint32_t frames = 0;
    for (std::size_t i = 0; i < run_; ++i) frames += plan_.runs[i].end - plan_.runs[i].start;
    const PlayRun& run = plan_.runs[run_];
    return frames + std::clamp(position, run.start, run.end) - run.start;
}

}  // namespace tunavox::tool
