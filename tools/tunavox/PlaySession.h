// The player a person drives: plays a plan's runs one after another through
// the library, follows the player's position from snapshots, carries out
// commands (keys and JSON lines alike) as library calls and reports what
// happened. It knows nothing of terminals, tasks or output formats; the play
// and render commands show its view and events. One task uses it.
#pragma once

#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/PlayerCommand.h"
#include "tools/tunavox/PlayerControl.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tunavox::tool {

enum class PlayState { Playing, Paused, Stopped, Finished };
const char* StateName(PlayState state);

enum class Key {
    PauseResume,
    Back,
    Forward,
    Next,
    Previous,
    VolumeUp,
    VolumeDown,
    BalanceLeft,
    BalanceRight,
    Stop,
    Quit
};

// What the player is doing, as of the last poll.
struct PlayerView {
    PlayState state = PlayState::Playing;
    unsigned track = 0;            // the track (from 1 in the table) that holds the position; 0 for none
    unsigned trackNumber = 0;      // the disc's number of that track, as a person reads it
    unsigned lastTrackNumber = 0;  // the disc's number of its last track
    TitleTimeRecord times{};       // from CDTitleTime, the track's length cut to where its audio ends
    VolumeRecord volume{255, 255, 0, 0};
    std::uint32_t playedFrames = 0;  // frames of the plan before the position
    std::uint32_t planFrames = 0;    // frames of the plan in all
};

// One look at the player: its position from a single CDTitleTime, so the
// track, times and position always agree; whether it plays is asked only
// when it holds no position (its range ended, or it never had one).
struct PlayerSnapshot {
    TitleTimeRecord times{};
    bool active = true;
};
PlayerSnapshot TakeSnapshot(PlayerControl& control);

enum class EventKind {
    Track,
    Paused,
    Resumed,
    Stopped,
    Jumped,
    Volume,
    NoNextTrack,      // n on the last track of the plan
    NoPreviousTrack,  // p early in its first track
    StoppedShort,
    Finished
};
const char* EventName(EventKind kind);

struct PlayEvent {
    EventKind kind;
    unsigned track = 0;            // Track: the new track; StoppedShort: the track it stopped in
    std::uint32_t frame = 0;       // the play position when it was seen (StoppedShort: where it stopped)
    std::uint32_t trackStart = 0;  // Track: where the table of contents starts the track
};

class PlaySession {
public:
    // How many frames the sound output has received; it tells a run played
    // to its end from one the player dropped short of it.
    using DeliveredFrames = std::function<std::uint64_t()>;

    // What to do when the player stops short of a run's end: go on with
    // the next track (play), or finish there (render).
    enum class AfterShortStop { NextTrack, Finish };

    PlaySession(PlayerControl& control, DiscLayout disc, PlayPlan plan, AfterShortStop afterShortStop,
                DeliveredFrames delivered);

    // Told where the audio of each play command starts, just before the
    // command is sent: a render's stream learns there where its next
    // samples belong. Set before Start.
    void WhenPlayStarts(std::function<void(std::uint32_t start)> told) { playStarts_ = std::move(told); }
    // After a short stop, plays the next track from this many frames before
    // its start (but after the frame that failed), for a stream that needs
    // what lies before a track to make it: a render's negative read offset.
    void ResumeEarlierBy(std::uint32_t frames) { resumeLead_ = frames; }

    // Plays the first run; the library's result (non-zero: nothing plays).
    LONG Start();
    // Carries out a key; the library's result.
    LONG Handle(Key key);
    // Carries out a command; says why when it could not.
    std::optional<std::string> Carry(const PlayerCommand& command);
    // Asks the player where it is and goes on to the next run when one
    // ends; returns what happened since the last poll.
    std::vector<PlayEvent> Poll();
    // The same with a snapshot taken elsewhere (by the status task), after
    // the last command the session carried out.
    std::vector<PlayEvent> Apply(const PlayerSnapshot& snapshot);
    // What commands did since the last poll, without asking the player.
    std::vector<PlayEvent> TakeEvents();
    // How many commands that move or stop the player the session has sent.
    std::uint64_t CommandsSent() const { return sent_; }

    const PlayerView& View() const { return view_; }
    const PlayPlan& Plan() const { return plan_; }
    const DiscLayout& Disc() const { return disc_; }
    bool Done() const { return view_.state == PlayState::Finished; }
    // The person quit before the end.
    bool Quit() const { return quit_; }
    // Where the player stopped short last, if it did.
    const std::optional<PlayEvent>& StoppedShort() const { return stoppedShort_; }

private:
    LONG Execute(const PlayerCommand& command, std::string& refusal);
    LONG Toggle();
    LONG MoveTo(std::uint32_t target, std::uint32_t played);
    LONG Seek(std::uint32_t address, std::string& refusal);
    LONG SetVolume(int left, int right);
    LONG PlayFrom(unsigned track, std::uint32_t start);
    LONG PlayTrack(unsigned track);
    void Finish(std::vector<PlayEvent>& events);
    std::optional<unsigned> NeighbourTrack(unsigned track, int direction) const;
    LONG Jump(LONG frames);
    LONG ChangeTrack(int direction, std::string& refusal);
    std::uint32_t TrackStartInPlan(unsigned track) const;
    void ShowPosition(std::uint32_t frame, std::uint32_t played);
    void Show(unsigned track, std::uint32_t frame, std::uint32_t played);
    void ShowEnd();
    std::optional<std::uint32_t> PlayedOfFrame(std::uint32_t frame) const;
    std::string DescribeRuns() const;
    std::optional<std::uint32_t> FrameOfPlayed(std::int64_t played) const;
    LONG ChangeVolume(int levelStep, int balanceStep);
    LONG SendVolume(int left, int right);
    void Follow(const PlayerSnapshot& snapshot, std::vector<PlayEvent>& events);
    void RunEnded(std::vector<PlayEvent>& events);
    std::optional<std::uint32_t> ShortStop() const;
    std::uint32_t ResumeStart(unsigned track, std::uint32_t stop) const;
    std::uint32_t PlayedFrames(std::uint32_t position) const;

    PlayerControl& control_;
    DiscLayout disc_;
    PlayPlan plan_;
    AfterShortStop afterShortStop_;
    DeliveredFrames delivered_;
    std::function<void(std::uint32_t)> playStarts_;
    std::vector<PlayEvent> keyEvents_;  // what keys did since the last poll
    PlayerView view_;
    std::size_t run_ = 0;                    // the run playing
    std::uint32_t playStart_ = 0;            // where the last play command started
    std::uint64_t deliveredAtStart_ = 0;     // DeliveredFrames() then
    std::optional<std::uint32_t> resumeAt_;  // where a jump made while paused plays from
    std::uint32_t resumeLead_ = 0;           // frames read before a track resumed after a short stop
    int level_ = 255;
    int balance_ = 0;  // -kBalanceSteps (left only) to +kBalanceSteps (right only)
    bool quit_ = false;
    std::uint64_t sent_ = 0;
    std::optional<PlayEvent> stoppedShort_;
};

}  // namespace tunavox::tool
