// tunavox render: plays a range through the library into a WAV file as fast
// as the drive delivers, with a progress bar and the speed.
#include "tools/tunavox/ExitStatus.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/PlayReport.h"
#include "tools/tunavox/Playback.h"
#include "tools/tunavox/SoundOutput.h"
#include "tools/tunavox/StatusLine.h"
#include "tools/tunavox/Terminal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace tunavox::tool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShortestPoll = 1;  // milliseconds
constexpr int kLongestPoll = 50;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr std::uintmax_t kWavHeaderBytes = 44;
constexpr std::uintmax_t kBytesPerFrame = 2352;

// Frames in the WAV file so far: the file's header is rewritten after each
// write, so its size follows the audio.
std::uint64_t FramesInFile(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error || size < kWavHeaderBytes ? 0 : (size - kWavHeaderBytes) / kBytesPerFrame;
}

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

void DrawProgress(const PlaySession& session, Clock::duration elapsed) {
    const std::uint32_t done = session.View().playedFrames;
    const std::uint32_t total = session.Plan().Frames();
    std::fprintf(stderr, "\r[%s] %3u%%  %s / %s  %.1fx real time\x1b[K", ProgressBar(done, total, 30).c_str(),
                 unsigned(total ? std::uint64_t(done) * 100 / total : 100), FormatClock(done).c_str(),
                 FormatClock(total).c_str(), Speed(done, elapsed));
    std::fflush(stderr);
}

std::optional<int> FollowRender(PlaySession& session, Terminal& terminal, Clock::time_point started) {
    const bool progress = isatty(STDERR_FILENO) == 1;
    Clock::time_point drawn{};
    int wait = kShortestPoll;
    while (!session.Done()) {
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

int Render(const PlaybackOptions& options, const LibraryDoor& library, const OpenedDrive& drive) {
    UseOutput("wav:" + options.output + ",fast");
    LibraryPlayerControl control(library, drive.Request());
    auto prepared = PreparePlan(control, drive, options, "render");
    if (const int* status = std::get_if<int>(&prepared)) return *status;
    auto& [disc, plan] = std::get<PreparedPlan>(prepared);

    const std::string path = options.output;
    // The count of frames written starts from an empty file, not an older one.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    PlaySession session(control, disc, std::move(plan), PlaySession::AfterShortStop::Finish,
                        [path] { return FramesInFile(path); });
    const StopAtEnd stopAtEnd(control);
    const Clock::time_point started = Clock::now();
    if (const LONG result = session.Start(); result != 0) return ReportStartFailure(result, drive, "render");
    Terminal terminal(Terminal::KeyUse::Ignore);
    const std::optional<int> signal = FollowRender(session, terminal, started);
    const std::uint32_t frames = session.View().playedFrames;
    if (signal) {
        std::fprintf(stderr, "tunavox render: interrupted; %s holds the first %s\n", path.c_str(),
                     FormatClock(frames).c_str());
        return signal == SIGINT ? 128 + SIGINT : kExitTerminated;
    }
    if (const auto& stop = session.StoppedShort()) {
        std::fprintf(stderr, "tunavox render: %s; %s holds the audio before it\n",
                     DescribeShortStop(*stop, session.Disc()).c_str(), path.c_str());
        return kExitStoppedShort;
    }
    std::printf("Wrote %s: %s of audio, %s of %s, at %.1fx real time\n", path.c_str(), FormatClock(frames).c_str(),
                DescribeTracks(session.Plan(), session.Disc()).c_str(), drive.Description().c_str(),
                Speed(frames, Clock::now() - started));
    return kExitOk;
}

CommandRun DefineRender(CLI::App& parser) {
    auto options = std::make_shared<PlaybackOptions>();
    AddSourceAndRangeOptions(parser, *options);
    parser.add_option("--output", options->output, "the WAV file to write (16-bit stereo, 44100 Hz)")
        ->type_name("FILE.wav")
        ->required();
    return [options] {
        return WithDrive(options->selection, [&](const LibraryDoor& library, const OpenedDrive& drive) {
            return Render(*options, library, drive);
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
