#include "tools/tunavox/PlaySession.h"

#include "tools/tunavox/KeyDecoder.h"

#include <algorithm>

namespace tunavox::tool {
namespace {

// p within this much of a track's start goes to the track before it;
// later it starts the track again.
constexpr std::uint32_t kRestartFrames = 3 * kFramesPerSecond;
constexpr int kBalanceSteps = 8;

// The library's times in the track, with its length cut to where its audio
// ends (before a data track's pregap or a session's end).
TitleTimeRecord AudioTimes(const DiscLayout& disc, unsigned track, TitleTimeRecord times) {
    if (track == 0) return times;
    const std::uint32_t audioEnd = TrackEnd(disc, track);
    const std::uint32_t start = disc.toc.StartLBA[track - 1];
    times.TrackLength = audioEnd - start;
    times.TrackRemaining = audioEnd > times.DiscPosition ? audioEnd - times.DiscPosition : 0;
    return times;
}

}  // namespace

PlayerSnapshot TakeSnapshot(PlayerControl& control) {
    PlayerSnapshot snapshot;
    control.CDTitleTime(snapshot.times);
    if (snapshot.times.TrackLength == 0) snapshot.active = control.CDActive();
    return snapshot;
}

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
    if (playStarts_) playStarts_(begin);
    // Counted before the command: a fast output receives frames at once.
    const std::uint64_t deliveredBefore = delivered_();
    ++sent_;
    const LONG result =
        wholeTracks ? control_.CDPlay(UBYTE(track), UBYTE(chosen.lastTrack)) : control_.CDPlayAddr(begin, chosen.end);
    if (result != 0) return result;
    run_ = *run;
    resumeAt_.reset();
    playStart_ = begin;
    deliveredAtStart_ = deliveredBefore;
    view_.state = PlayState::Playing;
    // The player starts where it was told: shown, and a new track named, without waiting for a poll.
    const unsigned before = view_.track;
    ShowPosition(begin, PlayedFrames(begin));
    if (view_.track != before) {
        keyEvents_.push_back({EventKind::Track, view_.track, begin, disc_.toc.StartLBA[view_.track - 1]});
    }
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
    return MoveTo(*FrameOfPlayed(played), played);
}

LONG PlaySession::MoveTo(std::uint32_t target, std::uint32_t played) {
    keyEvents_.push_back({EventKind::Jumped, view_.track, target});
    if (view_.state != PlayState::Paused) return PlayFrom(TrackHolding(disc_.toc, target), target);
    resumeAt_ = target;
    ShowPosition(target, played);
    return 0;
}

// A seek goes to a disc address within the chosen tracks, as a jump does.
LONG PlaySession::Seek(std::uint32_t address, std::string& refusal) {
    const auto played = PlayedOfFrame(address);
    if (!played) {
        refusal = FormatMsf(address + kMsfLbaOffset) + " is not in the chosen tracks (" + DescribeRuns() + ")";
        return 0;
    }
    return MoveTo(address, *played);
}

// How far into the plan a disc frame lies; none outside it.
std::optional<std::uint32_t> PlaySession::PlayedOfFrame(std::uint32_t frame) const {
    std::uint32_t played = 0;
    for (const PlayRun& run : plan_.runs) {
        if (run.start <= frame && frame < run.end) return played + (frame - run.start);
        played += run.end - run.start;
    }
    return std::nullopt;
}

// The runs as MSF ranges, for a person to see where a seek may go.
std::string PlaySession::DescribeRuns() const {
    std::string text;
    for (const PlayRun& run : plan_.runs) {
        if (!text.empty()) text += ", ";
        text += FormatMsf(run.start + kMsfLbaOffset) + " to " + FormatMsf(run.end + kMsfLbaOffset);
    }
    return text;
}

// The view of a position the player has not reached yet.
void PlaySession::ShowPosition(std::uint32_t frame, std::uint32_t played) {
    Show(TrackHolding(disc_.toc, frame), frame, played);
}

// The view at the end of the plan: its last frame played whole.
void PlaySession::ShowEnd() {
    const std::uint32_t end = plan_.runs.back().end;
    Show(TrackHolding(disc_.toc, end - 1), end, plan_.Frames());
}

// The view of a frame in (or at the end of) a track, as CDTitleTime would give it.
void PlaySession::Show(unsigned track, std::uint32_t frame, std::uint32_t played) {
    const TocRecord& toc = disc_.toc;
    const std::uint32_t start = toc.StartLBA[track - 1];
    const std::uint32_t next = toc.StartLBA[track];
    const std::uint32_t leadOut = toc.StartLBA[toc.TrackCount];
    const TitleTimeRecord times{frame - start, next - frame,    next - start,
                                frame,         leadOut - frame, leadOut - toc.StartLBA[0]};
    view_.times = AudioTimes(disc_, track, times);
    view_.playedFrames = played;
    view_.track = track;
    view_.trackNumber = disc_.Number(track);
}

LONG PlaySession::ChangeTrack(int direction, std::string& refusal) {
    const unsigned track = view_.track;
    const bool intoTrack = track != 0 && view_.times.DiscPosition >= TrackStartInPlan(track) + kRestartFrames;
    if (direction < 0 && intoTrack) return PlayTrack(track);
    if (const auto neighbour = NeighbourTrack(track, direction)) return PlayTrack(*neighbour);
    keyEvents_.push_back(
        {direction > 0 ? EventKind::NoNextTrack : EventKind::NoPreviousTrack, track, view_.times.DiscPosition});
    refusal = std::string("there is no ") + (direction > 0 ? "next" : "previous") + " track among the chosen tracks";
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
    std::string refusal;
    return Execute(CommandOfKey(key), refusal);
}

std::optional<std::string> PlaySession::Carry(const PlayerCommand& command) {
    std::string refusal;
    const LONG result = Execute(command, refusal);
    if (!refusal.empty()) return refusal;
    if (result != 0) return "the player refused the command (library result " + std::to_string(result) + ")";
    return std::nullopt;
}

// Carries out a command; `refusal` says why one that could not be carried
// out was not, a non-zero result is the library's.
LONG PlaySession::Execute(const PlayerCommand& command, std::string& refusal) {
    const bool holdsRange = view_.state == PlayState::Playing || view_.state == PlayState::Paused;
    if (view_.state == PlayState::Finished) {
        refusal = "playing has ended";
        return 0;
    }
    switch (command.kind) {
    case CommandKind::Toggle: return Toggle();
    case CommandKind::Pause: return view_.state == PlayState::Playing ? Toggle() : 0;
    case CommandKind::Resume: return view_.state == PlayState::Playing ? 0 : Toggle();
    case CommandKind::Jump:
        if (!holdsRange) refusal = "nothing is playing; resume first";
        return holdsRange ? Jump(LONG(command.seconds) * LONG(kFramesPerSecond)) : 0;
    case CommandKind::Seek: return Seek(command.address, refusal);
    case CommandKind::Next: return ChangeTrack(1, refusal);
    case CommandKind::Previous: return ChangeTrack(-1, refusal);
    case CommandKind::Volume:
        if (command.left && command.right) return SetVolume(*command.left, *command.right);
        return ChangeVolume(command.step, 0);
    case CommandKind::Balance: return ChangeVolume(0, command.step);
    case CommandKind::Stop:
        if (!holdsRange) return 0;
        view_.state = PlayState::Stopped;
        resumeAt_.reset();
        keyEvents_.push_back({EventKind::Stopped, view_.track, view_.times.DiscPosition});
        ++sent_;
        return control_.CDStop();
    case CommandKind::Quit:
        quit_ = true;
        view_.state = PlayState::Finished;
        ++sent_;
        return control_.CDStop();
    }
    return 0;
}

// Pauses a playing player, resumes a paused one, plays a stopped one's track again.
LONG PlaySession::Toggle() {
    if (view_.state == PlayState::Stopped) {
        const LONG result = PlayTrack(view_.track ? view_.track : plan_.runs.front().firstTrack);
        if (result == 0) keyEvents_.push_back({EventKind::Resumed, view_.track, view_.times.DiscPosition});
        return result;
    }
    if (view_.state == PlayState::Paused) {
        keyEvents_.push_back({EventKind::Resumed, view_.track, view_.times.DiscPosition});
        if (resumeAt_) return PlayFrom(TrackHolding(disc_.toc, *resumeAt_), *resumeAt_);
        view_.state = PlayState::Playing;
        ++sent_;
        return control_.CDResume(false);
    }
    view_.state = PlayState::Paused;
    ++sent_;
    const LONG result = control_.CDResume(true);
    // A paused player answers at once: the pause is shown where it holds.
    Follow(TakeSnapshot(control_), keyEvents_);
    keyEvents_.push_back({EventKind::Paused, view_.track, view_.times.DiscPosition});
    return result;
}

// Both channels' levels as given; the balance follows from them.
LONG PlaySession::SetVolume(int left, int right) {
    level_ = std::max(left, right);
    const int lower = std::min(left, right);
    const int lowered = level_ == 0 ? 0 : (kBalanceSteps * (level_ - lower) + level_ / 2) / level_;
    balance_ = left < right ? lowered : -lowered;
    return SendVolume(left, right);
}

LONG PlaySession::ChangeVolume(int levelStep, int balanceStep) {
    level_ = std::clamp(level_ + levelStep, 0, 255);
    balance_ = std::clamp(balance_ + balanceStep, -kBalanceSteps, kBalanceSteps);
    // Balance to one side lowers the other channel.
    const int left = balance_ > 0 ? level_ * (kBalanceSteps - balance_) / kBalanceSteps : level_;
    const int right = balance_ < 0 ? level_ * (kBalanceSteps + balance_) / kBalanceSteps : level_;
    return SendVolume(left, right);
}

LONG PlaySession::SendVolume(int left, int right) {
    const VolumeRecord volume{UBYTE(right), UBYTE(left), 0, 0};  // right first, as the record has it
    const LONG result = control_.CDSetVolume(volume);
    if (result == 0) {
        view_.volume = volume;
        keyEvents_.push_back({EventKind::Volume, view_.track, view_.times.DiscPosition});
    }
    return result;
}

std::vector<PlayEvent> PlaySession::Poll() {
    const bool following = view_.state == PlayState::Playing || view_.state == PlayState::Paused;
    return Apply(following ? TakeSnapshot(control_) : PlayerSnapshot{});
}

std::vector<PlayEvent> PlaySession::TakeEvents() {
    std::vector<PlayEvent> events = std::move(keyEvents_);
    keyEvents_.clear();
    return events;
}

std::vector<PlayEvent> PlaySession::Apply(const PlayerSnapshot& snapshot) {
    std::vector<PlayEvent> events = TakeEvents();
    if (view_.state == PlayState::Playing || view_.state == PlayState::Paused) Follow(snapshot, events);
    return events;
}

// The track, times and position all come from the snapshot's one position.
void PlaySession::Follow(const PlayerSnapshot& snapshot, std::vector<PlayEvent>& events) {
    const TitleTimeRecord& times = snapshot.times;
    const bool placed = times.TrackLength != 0;
    if (placed && !resumeAt_) {
        view_.times = AudioTimes(disc_, TrackHolding(disc_.toc, times.DiscPosition), times);
        view_.playedFrames = PlayedFrames(times.DiscPosition);
    }
    if (view_.state == PlayState::Paused) return;
    if (!snapshot.active) return RunEnded(events);
    if (!placed) return;
    const std::uint32_t position = times.DiscPosition;
    const unsigned title = TrackHolding(disc_.toc, position);
    if (title != 0 && title != view_.track) {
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
        if (afterShortStop_ == AfterShortStop::Finish || !next || PlayFrom(*next, ResumeStart(*next, *stop)) != 0)
            Finish(events);
        return;
    }
    if (run_ + 1 < plan_.runs.size() && PlayFrom(plan_.runs[run_ + 1].firstTrack, plan_.runs[run_ + 1].start) == 0) {
        return;
    }
    Finish(events);
}

// Where the next track plays from after a stop at `stop`: its start, or as
// far before it as asked, but never again from the frame that failed.
std::uint32_t PlaySession::ResumeStart(unsigned track, std::uint32_t stop) const {
    const std::uint32_t start = TrackStartInPlan(track);
    return std::min(start, std::max(start - std::min(start, resumeLead_), stop + 1));
}

void PlaySession::Finish(std::vector<PlayEvent>& events) {
    view_.state = PlayState::Finished;
    if (!stoppedShort_) ShowEnd();
    events.push_back({EventKind::Finished, view_.track, view_.times.DiscPosition});
}

std::uint32_t PlaySession::PlayedFrames(std::uint32_t position) const {
    std::uint32_t frames = 0;
    for (std::size_t i = 0; i < run_; ++i) frames += plan_.runs[i].end - plan_.runs[i].start;
    const PlayRun& run = plan_.runs[run_];
    return frames + std::clamp(position, run.start, run.end) - run.start;
}

}  // namespace tunavox::tool
