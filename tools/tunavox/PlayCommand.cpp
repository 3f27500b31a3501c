// tunavox play: plays a disc's audio tracks through the library, with a live
// status line and keys on a terminal, plain lines in a log, or JSON events.
#include "tools/tunavox/CommandSender.h"
#include "tools/tunavox/DiscIdentityReport.h"
#include "tools/tunavox/ExitStatus.h"
#include "tools/tunavox/KeyDecoder.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/MprisPlayer.h"
#include "tools/tunavox/OnlineTitles.h"
#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/Playback.h"
#include "tools/tunavox/SoundOutput.h"
#include "tools/tunavox/StatusTask.h"
#include "tools/tunavox/Terminal.h"

#include <csignal>
#include <memory>
#include <utility>

namespace tunavox::tool {
namespace {

constexpr int kPollMilliseconds = 100;
// The last chunk (0.2 s, 0.4 s on MorphOS) is still playing when the player
// goes idle, and one more may be queued behind it; an output that lost its
// server may never play them.
constexpr auto kLongestTail = std::chrono::seconds(2);
constexpr int kTailPollMilliseconds = 20;

std::unique_ptr<PlayReport> ChooseReport(bool json, DiscText text, const DiscLayout& disc) {
    if (json) return MakeJsonReport(stdout, std::move(text), DiscIdentitiesJson(disc));
    return OutputIsTerminal() ? MakeStatusLineReport(stdout, std::move(text))
                              : MakePlainReport(stdout, std::move(text));
}

// Ctrl-Z: pauses the player, leaves the screen to the shell and stops the
// program until it is continued; returns whether the player was playing.
bool StopUntilContinued(PlaySession& session, CommandSender& sender, Terminal& terminal, PlayReport& report) {
    const bool playing = session.View().state == PlayState::Playing;
    if (playing) sender.Handle(Key::PauseResume);
    report.Show(session, sender.Follow(), std::chrono::steady_clock::now());
    report.Suspend(session);
    terminal.StopProgram();
    return playing;
}

// Lets the output play what the player sent before the end stops it, unless
// a signal comes first.
void WaitForTheLastSound(Terminal& terminal) {
    const auto giveUp = std::chrono::steady_clock::now() + kLongestTail;
    while (!OutputPlayedAllSent() && !terminal.Signal() && std::chrono::steady_clock::now() < giveUp) {
        terminal.Wait(kTailPollMilliseconds);
    }
}

// Hands an online lookup's answer to the report once it has come: the
// lookup's worker wakes the poll loop, which takes it here.
class TitlesArrival {
public:
    TitlesArrival(DiscText disc, const OnlineSettings& settings, TitleLookup* lookup)
        : disc_(std::move(disc)), settings_(settings), lookup_(lookup) {}

    void Deliver(const PlaySession& session, PlayReport& report) {
        if (!lookup_) return;
        const auto outcome = lookup_->Take();
        if (!outcome) return;
        const DiscText online = TextOfOutcome(*outcome);
        DiscText shown = ChooseText(disc_, online, settings_);
        shown.notes = online.notes;
        report.Titles(session, std::move(shown), !online.Empty());
        lookup_ = nullptr;
    }

private:
    DiscText disc_;
    const OnlineSettings& settings_;
    TitleLookup* lookup_;
};

// Follows the player until the plan is played, the person quits, the sound
// output fails for good or a signal ends the program; returns the signal, if
// one came. After a stop the player plays on only if it was playing before.
std::optional<int> FollowPlayer(PlaySession& session, Terminal& terminal, PlayReport& report, StatusTask* status,
                                TitlesArrival& titles, MprisPlayer* mpris) {
    CommandSender sender(session, report, status);
    if (mpris) mpris->Connect(sender);
    bool playAfterStop = false;
    while (!session.Done() && !OutputFailure()) {
        const std::string typed = terminal.Wait(mpris ? mpris->Watch(terminal, kPollMilliseconds) : kPollMilliseconds);
        if (mpris) mpris->Process();
        if (terminal.Signal()) {
            sender.Handle(Key::Quit);
        } else if (terminal.ReadsKeys()) {
            sender.Keys(typed);
        } else if (!typed.empty()) {
            sender.Lines(typed);
        }
        if (terminal.StopAsked()) playAfterStop = StopUntilContinued(session, sender, terminal, report);
        if (terminal.TakeBackAfterContinue() && std::exchange(playAfterStop, false)) sender.Handle(Key::PauseResume);
        report.Show(session, sender.Follow(), std::chrono::steady_clock::now());
        titles.Deliver(session, report);
    }
    if (!session.Quit()) WaitForTheLastSound(terminal);
    return terminal.Signal();
}

int Play(const PlaybackOptions& options, bool mprisWanted, const LibraryDoor& library, const OpenedDrive& drive) {
    UseOutput(options.output);
    LibraryPlayerControl control(library, drive.Request());
    auto prepared = PreparePlan(control, drive, options, "play");
    if (const int* status = std::get_if<int>(&prepared)) return *status;
    auto& [disc, plan] = std::get<PreparedPlan>(prepared);

    // Read while the drive is idle: nothing may come between the player's reads.
    DiscText text = ReadDiscText(drive.Request(), options.language);
    const OnlineSettings online = ResolveOnlineSettings(options.online);
    // The frames the player sends tell a range played whole from one dropped at a read error.
    PlaySession session(control, disc, std::move(plan), PlaySession::AfterShortStop::NextTrack, FramesSent);
    // Declared before the stop: the player has stopped reading when the drive speeds up again.
    const DriveSpeedHold quietDrive(drive.Request(), options.speed, "play");
    const StopAtEnd stopAtEnd(control);
    if (const LONG result = session.Start(); result != 0) return ReportStartFailure(result, drive, "play");
    auto request = LookupWanted(session.Disc(), text, online, "play");
    const DiscText discText = text;
    const auto chosen = ChooseReport(options.json, std::move(text), session.Disc());
    // The desktop's media controls see what the person sees, and command through the same sender.
    const auto mpris = mprisWanted ? MprisPlayer::Open(*chosen, session, discText) : nullptr;
    PlayReport* const report = mpris ? mpris.get() : chosen.get();
    Terminal terminal(options.json ? Terminal::KeyUse::ReadOrLines : Terminal::KeyUse::Read);
    report->Begin(session, drive.Description());
    std::optional<int> signal;
    {
        // Playing has begun: the titles follow when the server answers.
        std::optional<TitleLookup> lookup;
        if (request) lookup.emplace(std::move(*request), [&terminal] { terminal.WakeUp(); });
        TitlesArrival titles(discText, online, lookup ? &*lookup : nullptr);
        StatusTask status(library, drive, [&terminal] { terminal.WakeUp(); });
        signal = FollowPlayer(session, terminal, *report, status.Failure() ? nullptr : &status, titles, mpris.get());
    }
    report->End(session);
    if (signal == SIGTERM || signal == SIGHUP) return kExitTerminated;
    if (const auto failure = OutputFailure()) {
        std::fprintf(stderr, "tunavox play: %s; make room on its disk, or choose another output with --output\n",
                     failure->c_str());
        return kExitSoundOutput;
    }
    return session.StoppedShort() ? kExitStoppedShort : kExitOk;
}

CommandRun DefinePlay(CLI::App& parser) {
    auto options = std::make_shared<PlaybackOptions>();
    options->speed = ReadSpeed::Times(kQuietPlaybackSpeed);
    AddSourceAndRangeOptions(parser, *options);
    AddOutputOption(parser, options->output);
    AddSpeedOption(parser, options->speed,
                   "the drive's reading speed while it plays, in times 1x, or max (default: 4)");
    parser.add_flag("--json", options->json,
                    "one JSON object per event and per second, and JSON commands on standard input, for scripts");
    AddTextLanguageOption(parser, options->language);
    AddOnlineOptions(parser, options->online);
    auto noMpris = std::make_shared<bool>(false);
    parser.add_flag("--no-mpris", *noMpris, "offer no control to the desktop's media keys and panels (MPRIS)");
    return [options, noMpris] {
        return WithDrive(options->selection, [&](const LibraryDoor& library, const OpenedDrive& drive) {
            return Play(*options, !*noMpris, library, drive);
        });
    };
}

const CommandRegistration playCommand({
    .name = "play",
    .summary = "play audio tracks, with a live status line and keys on a terminal",
    .example = "tunavox play --image disc.cue 2-4   play tracks 2 to 4 (space pauses, n/p change track, q quits)",
    .define = DefinePlay,
});

}  // namespace
}  // namespace tunavox::tool
