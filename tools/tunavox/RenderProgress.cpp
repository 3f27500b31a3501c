// The progress line of a render: the track, the percentage, the speed and
// the time left, redrawn while the player reads.
#include "tools/tunavox/RenderProgress.h"

#include "tools/tunavox/DisplayWidth.h"
#include "tools/tunavox/PlayPlan.h"
#include "tools/tunavox/SoundOutput.h"
#include "tools/tunavox/StatusLine.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace tunavox::tool {
namespace {

constexpr int kShortestPoll = 1;  // milliseconds
constexpr int kLongestPoll = 50;
constexpr unsigned kProgressBarWidth = 30;

bool OutputFailed() { return OutputFailure().has_value(); }

// The wait before the next look at the player. A render is over in
// milliseconds or in minutes, and its end should be seen when it comes
// without asking a busy player many times a second: until the first frames
// show the speed the wait doubles from the shortest; then it is half the time
// the rest should take at that speed, within the bounds.
int NextPoll(std::uint32_t done, std::uint32_t total, RenderClock::duration elapsed, int previous) {
    if (done == 0) return std::min(2 * previous, kLongestPoll);
    if (done >= total) return kShortestPoll;
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    const double rest = (total - done) * milliseconds / done;
    return int(std::clamp(rest / 2, double(kShortestPoll), double(kLongestPoll)));
}

// The time the rest should take at the speed so far; "-:--" before the
// first frames show the speed.
std::string TimeLeft(std::uint32_t done, std::uint32_t total, double speed) {
    if (done == 0 || speed <= 0) return "-:--";
    return FormatClock(std::uint32_t((total - std::min(done, total)) / speed));
}

// The progress line, fitted to the terminal as the status line is: the
// bar goes first when the line is too wide, and the line never wraps, so
// each redraw replaces it and leaves no trail.
void DrawProgress(const PlaySession& session, RenderClock::duration elapsed) {
    const std::uint32_t done = session.View().playedFrames;
    const std::uint32_t total = session.Plan().Frames();
    const double speed = Speed(done, elapsed);
    char figures[128];
    std::snprintf(figures, sizeof figures, "track %u  %3u%%  %s / %s  %.1fx real time  %s left",
                  session.View().trackNumber, unsigned(total ? std::uint64_t(done) * 100 / total : 100),
                  FormatClock(done).c_str(), FormatClock(total).c_str(), speed, TimeLeft(done, total, speed).c_str());
    // One column is kept free: a line that fills the last one waits to wrap.
    const std::size_t columns = TerminalColumns(STDERR_FILENO) - 1;
    std::string line = "[" + ProgressBar(done, total, kProgressBarWidth) + "] " + figures;
    if (line.size() > columns) line = CutToWidth(figures, columns);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
}

}  // namespace

double Speed(std::uint32_t frames, RenderClock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? frames / double(kFramesPerSecond) / seconds : 0;
}

std::optional<int> FollowRender(PlaySession& session, Terminal& terminal, RenderClock::time_point started) {
    const bool progress = isatty(STDERR_FILENO) == 1;
    RenderClock::time_point drawn{};
    int wait = kShortestPoll;
    while (!session.Done() && !OutputFailed()) {
        terminal.Wait(wait);
        if (terminal.Signal()) session.Handle(Key::Quit);
        session.Poll();
        wait = NextPoll(session.View().playedFrames, session.Plan().Frames(), RenderClock::now() - started, wait);
        if (progress && RenderClock::now() - drawn >= kRedrawInterval) {
            drawn = RenderClock::now();
            DrawProgress(session, drawn - started);
        }
    }
    if (progress) {
        DrawProgress(session, RenderClock::now() - started);
        std::fputc('\n', stderr);
    }
    return terminal.Signal();
}

}  // namespace tunavox::tool
