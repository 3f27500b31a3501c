// tunavox render: plays a range through the library into a WAV file (or a
// WAV stream on standard output) as fast as the drive delivers, with a
// progress bar and the speed. ahi.device hands the tool every chunk the
// player plays (its output "program"), and the tool writes the file itself.
#include "tools/tunavox/DisplayWidth.h"
#include "tools/tunavox/ExitStatus.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/Playback.h"
#include "tools/tunavox/RenderStream.h"
#include "tools/tunavox/RenderTracks.h"
#include "tools/tunavox/RipChecks.h"
#include "tools/tunavox/SoundOutput.h"
#include "tools/tunavox/StatusLine.h"
#include "tools/tunavox/Terminal.h"
#include "tools/tunavox/TrackSplitter.h"
#include "tools/tunavox/WavRangeFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace tunavox::tool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShortestPoll = 1;  // milliseconds
constexpr int kLongestPoll = 50;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr unsigned kProgressBarWidth = 30;
constexpr const char* kStandardOutput = "-";

// Where the audio goes, for messages.
struct RenderTarget {
    std::string path;  // as given to --output
    bool ToStandardOutput() const { return path == kStandardOutput; }
    std::string Name() const { return ToStandardOutput() ? "the WAV stream on standard output" : path; }
};

bool OutputFailed() { return OutputFailure().has_value(); }

double Speed(std::uint32_t frames, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? frames / double(kFramesPerSecond) / seconds : 0;
}

// The wait before the next look at the player. A render is over in
// milliseconds or in minutes, and its end should be seen when it comes
// without asking a busy player many times a second: until the first frames
// show the speed the wait doubles from the shortest; then it is half the time
// the rest should take at that speed, within the bounds.
int NextPoll(std::uint32_t done, std::uint32_t total, Clock::duration elapsed, int previous) {
    if (done == 0) return std::min(2 * previous, kLongestPoll);
    if (done >= total) return kShortestPoll;
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    const double rest = (total - done) * milliseconds / done;
    return int(std::clamp(rest / 2, double(kShortestPoll), double(kLongestPoll)));
}

// The progress line, fitted to the terminal as the status line is: the
// bar goes first when the line is too wide, and the line never wraps, so
// each redraw replaces it and leaves no trail.
void DrawProgress(const PlaySession& session, Clock::duration elapsed) {
    const std::uint32_t done = session.View().playedFrames;
    const std::uint32_t total = session.Plan().Frames();
    char figures[96];
    std::snprintf(figures, sizeof figures, "%3u%%  %s / %s  %.1fx real time",
                  unsigned(total ? std::uint64_t(done) * 100 / total : 100), FormatClock(done).c_str(),
                  FormatClock(total).c_str(), Speed(done, elapsed));
    // One column is kept free: a line that fills the last one waits to wrap.
    const std::size_t columns = TerminalColumns(STDERR_FILENO) - 1;
    std::string line = "[" + ProgressBar(done, total, kProgressBarWidth) + "] " + figures;
    if (line.size() > columns) line = CutToWidth(figures, columns);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
}

std::optional<int> FollowRender(PlaySession& session, Terminal& terminal, Clock::time_point started) {
    const bool progress = isatty(STDERR_FILENO) == 1;
    Clock::time_point drawn{};
    int wait = kShortestPoll;
    while (!session.Done() && !OutputFailed()) {
        terminal.Wait(wait);
        if (terminal.Signal()) session.Handle(Key::Quit);
        session.Poll();
        wait = NextPoll(session.View().playedFrames, session.Plan().Frames(), Clock::now() - started, wait);
        if (progress && Clock::now() - drawn >= kRedrawInterval) {
            drawn = Clock::now();
            DrawProgress(session, drawn - started);
        }
    }
    if (progress) {
        DrawProgress(session, Clock::now() - started);
        std::fputc('\n', stderr);
    }
    return terminal.Signal();
}

// The file could not be made, or not even its header written.
int ReportNotCreated(const std::string& reason) {
    std::fprintf(stderr,
                 "tunavox render: %s; give --output a file in a folder that exists, that you may write to and whose "
                 "disk has room\n",
                 reason.c_str());
    return kExitSoundOutput;
}

// The file failed while it was written; it keeps what reached it.
int ReportWriteFailure(const RenderTarget& target, const std::string& failure, const WavRangeFile& writer) {
    const std::string kept = FormatClock(std::uint32_t(writer.CdFramesWritten()));
    if (target.ToStandardOutput()) {
        std::fprintf(stderr, "tunavox render: %s; the stream ended after %s of audio\n", failure.c_str(), kept.c_str());
    } else {
        std::fprintf(stderr,
                     "tunavox render: %s; %s holds the first %s of audio; make room on its disk, or choose a file "
                     "on another with --output\n",
                     failure.c_str(), target.path.c_str(), kept.c_str());
    }
    return kExitSoundOutput;
}

// The closing line: on standard error when standard output carries the audio.
void ReportWritten(const RenderTarget& target, const PlaySession& session, const OpenedDrive& drive,
                   Clock::duration elapsed) {
    const std::uint32_t frames = session.View().playedFrames;
    std::fprintf(target.ToStandardOutput() ? stderr : stdout, "Wrote %s: %s of audio, %s of %s, at %.1fx real time\n",
                 target.Name().c_str(), FormatClock(frames).c_str(),
                 DescribeTracks(session.Plan(), session.Disc()).c_str(), drive.Description().c_str(),
                 Speed(frames, elapsed));
}

// The rip's log: beside the file, named after it; none for a stream.
std::optional<std::filesystem::path> LogPath(const RenderTarget& target) {
    if (target.ToStandardOutput()) return std::nullopt;
    return std::filesystem::path(target.path).replace_extension(".log");
}

int Render(const PlaybackOptions& options, const RipOptions& ripOptions, const LibraryDoor& library,
           const OpenedDrive& drive) {
    const RenderTarget target{options.output};
    // First, so that it outlives the writer that wakes it.
    Terminal terminal(Terminal::KeyUse::Ignore);
    UseOutput("program");
    LibraryPlayerControl control(library, drive.Request());
    auto prepared = PreparePlan(control, drive, options, "render");
    if (const int* status = std::get_if<int>(&prepared)) return *status;
    auto& [disc, plan] = std::get<PreparedPlan>(prepared);
    RipChecks checks(ripOptions, library, drive);
    auto toRead = checks.PlanToRead(disc, plan);
    if (const int* status = std::get_if<int>(&toRead)) return *status;
    WavRangeFile writer(target.path, plan.Frames());
    if (const auto reason = writer.Open()) return ReportNotCreated(*reason);

    // Every consumer sees the played stream cut into the plan's tracks.
    const std::vector<TrackConsumer*> consumers{&writer, &checks.Consumer()};
    TrackSplitter splitter(RenderTracksOf(disc, plan), consumers);
    // The player reads the plan grown for the drive's read offset; the
    // offset stage hands the splitter the plan's frames, shifted.
    PlayPlan& readPlan = std::get<PlayPlan>(toRead);
    ReadOffsetShift shift({readPlan.runs.front().start, readPlan.runs.front().end},
                          {plan.runs.front().start, plan.runs.front().end}, checks.Offset(),
                          [&splitter](std::span<const std::int16_t> samples) { splitter.Samples(samples); });
    RenderStream stream(
        [&](std::span<const std::int16_t> samples) {
            checks.Offset() == 0 ? splitter.Samples(samples) : shift.Samples(samples);
        },
        readPlan.Frames(), [&writer] { return writer.Failure(); });
    stream.WhenWholeOrFailed([&terminal] { terminal.WakeUp(); });
    stream.Install();

    // The stream counts what the splitter has taken: the end of a run is
    // exact. Declared after the stream, the player stops first.
    PlaySession session(control, disc, std::move(readPlan), PlaySession::AfterShortStop::Finish,
                        [&stream] { return stream.CdFramesTaken(); });
    session.WhenPlayStarts([&splitter](std::uint32_t start) { splitter.ResumeAt(start); });
    const DriveSpeedHold readSpeed(drive.Request(), options.speed, "render");
    const StopAtEnd stopAtEnd(control);
    const Clock::time_point started = Clock::now();
    if (const LONG result = session.Start(); result != 0) {
        return result == kResultOpenFail ? ReportNotCreated(WhyOutputDidNotOpen().value_or("ahi.device did not open"))
                                         : ReportStartFailure(result, drive, "render");
    }
    const std::optional<int> signal = FollowRender(session, terminal, started);
    if (signal) {
        std::fprintf(stderr, "tunavox render: interrupted; %s holds the first %s\n", target.Name().c_str(),
                     FormatClock(session.View().playedFrames).c_str());
        return signal == SIGINT ? 128 + SIGINT : kExitTerminated;
    }
    // Checked before a short stop: a player whose writes fail runs out early.
    splitter.Finish();
    if (const auto failure = writer.Failure()) return ReportWriteFailure(target, *failure, writer);
    if (const auto& stop = session.StoppedShort()) {
        std::fprintf(stderr, "tunavox render: %s; %s holds the audio before it\n",
                     DescribeShortStop(*stop, session.Disc()).c_str(), target.Name().c_str());
        return kExitStoppedShort;
    }
    ReportWritten(target, session, drive, Clock::now() - started);
    return checks.Finish(session.Disc(), LogPath(target), target.ToStandardOutput() ? stderr : stdout);
}

CommandRun DefineRender(CLI::App& parser) {
    auto options = std::make_shared<PlaybackOptions>();
    auto ripOptions = std::make_shared<RipOptions>();
    AddSourceAndRangeOptions(parser, *options);
    AddRipOptions(parser, *ripOptions);
    AddSpeedOption(parser, options->speed, "the drive's reading speed, in times 1x, or max (default: max)");
    parser
        .add_option("--output", options->output,
                    "the WAV file to write (16-bit stereo, 44100 Hz), or - for standard output: its header then "
                    "states the whole range's length up front, as sox does on a pipe, so a render that stops short "
                    "leaves fewer bytes than the header says")
        ->type_name("FILE.wav")
        ->required()
        ->check([](const std::string& path) { return path.empty() ? std::string("--output needs a path") : ""; });
    return [options, ripOptions] {
        return WithDrive(options->selection, [&](const LibraryDoor& library, const OpenedDrive& drive) {
            return Render(*options, *ripOptions, library, drive);
        });
    };
}

const CommandRegistration registration({
    .name = "render",
    .summary = "play tracks into a WAV file as fast as the drive reads",
    .example = "tunavox render --image disc.cue 3 --output track3.wav   write track 3 as one WAV file",
    .define = DefineRender,
});

}  // namespace
}  // namespace tunavox::tool
