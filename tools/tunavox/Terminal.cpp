#include "tools/tunavox/Terminal.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace tunavox::tool {
namespace {

constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr unsigned kUnknownColumns = 80;
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array kStopAndResizeSignals{SIGTSTP, SIGCONT, SIGWINCH};

// What a signal handler needs to put the terminal back; set up before the
// handlers are installed and only read by them.
termios savedSettings;
termios rawSettings;  // the player's, taken again after a stop
std::atomic<bool> rawMode{false};
std::atomic<bool> cursorHidden{false};
std::atomic<int> caughtSignal{0};
std::atomic<bool> stopAsked{false};
std::atomic<bool> continued{false};
int wakeupPipe[2] = {-1, -1};

void RestoreTerminal() {
    if (rawMode.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    if (cursorHidden.exchange(false)) (void)!write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
}

bool EnterRawMode() {
    rawMode = true;
    return tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings) == 0;
}

void HideCursor() {
    cursorHidden = true;
    (void)!write(STDOUT_FILENO, kHideCursor, sizeof kHideCursor - 1);
}

// Ends the play loop's wait; keeps errno for the code the signal interrupted.
void WakeUp() {
    const int savedErrno = errno;
    const char byte = 0;
    (void)!write(wakeupPipe[1], &byte, 1);
    errno = savedErrno;
}

void OnEndingSignal(int signal) {
    caughtSignal = signal;
    WakeUp();
}

// The play loop pauses the player before the program stops, so Ctrl-Z
// only asks for the stop.
void OnStopKey(int) {
    stopAsked = true;
    WakeUp();
}

void OnContinue(int) {
    continued = true;
    WakeUp();
}

void OnResize(int) { WakeUp(); }

// A crash restores the terminal and then dies of the same signal.
void OnCrash(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Interrupted reads and writes of the library's threads start again.
void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

unsigned TerminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kUnknownColumns;
    return size.ws_col;
}

Terminal::Terminal(KeyUse keyUse) {
    if (pipe(wakeupPipe) == 0) {
        fcntl(wakeupPipe[0], F_SETFL, O_NONBLOCK);
        fcntl(wakeupPipe[1], F_SETFL, O_NONBLOCK);
    }
    stopAsked = false;
    continued = false;
    if (keyUse != KeyUse::Ignore && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedSettings) == 0) {
        rawSettings = savedSettings;
        rawSettings.c_lflag &= tcflag_t(~(ICANON | ECHO));  // ISIG stays: Ctrl-C and Ctrl-Z are signals
        rawSettings.c_cc[VMIN] = 0;
        rawSettings.c_cc[VTIME] = 0;
        raw_ = keys_ = EnterRawMode();
    } else if (keyUse == KeyUse::ReadOrLines && !isatty(STDIN_FILENO)) {
        lines_ = true;
    }
    if (OutputIsTerminal()) {
        cursor_ = true;
        HideCursor();
    }
    for (int signal : kEndingSignals) Install(signal, OnEndingSignal);
    for (int signal : kCrashSignals) Install(signal, OnCrash);
    Install(SIGTSTP, OnStopKey);
    Install(SIGCONT, OnContinue);
    Install(SIGWINCH, OnResize);
}

Terminal::~Terminal() {
    for (int signal : kStopAndResizeSignals) Install(signal, SIG_DFL);
    for (int signal : kCrashSignals) Install(signal, SIG_DFL);
    for (int signal : kEndingSignals) Install(signal, SIG_DFL);
    RestoreTerminal();
    close(wakeupPipe[0]);
    close(wakeupPipe[1]);
    wakeupPipe[0] = wakeupPipe[1] = -1;
}

std::string Terminal::Wait(int milliseconds) {
    if (std::exchange(stopSeen_, false) && StopAsked()) StopProgram();
    if (std::exchange(continueSeen_, false)) TakeBackAfterContinue();
    std::string typed = ReadKeys(milliseconds);
    stopSeen_ = StopAsked();
    continueSeen_ = continued;
    return typed;
}

std::string Terminal::ReadKeys(int milliseconds) {
    std::array<pollfd, 3> watched{{{wakeupPipe[0], POLLIN, 0},
                                   {keys_ || lines_ ? STDIN_FILENO : -1, POLLIN, 0},
                                   {std::exchange(watchedFd_, -1), watchedEvents_, 0}}};
    if (poll(watched.data(), watched.size(), milliseconds) <= 0) return {};
    char drained[16];
    while (read(wakeupPipe[0], drained, sizeof drained) > 0) {}
    std::string typed;
    if (keys_ && (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL))) keys_ = false;  // the terminal went away
    if (watched[1].revents & (POLLIN | POLLHUP)) {
        char bytes[256];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count > 0) typed.assign(bytes, std::size_t(count));
        else if (lines_) lines_ = false;  // the input ended: nothing more to read
    }
    return typed;
}

void Terminal::WakeUp() { tunavox::tool::WakeUp(); }

std::optional<int> Terminal::Signal() const {
    const int signal = caughtSignal;
    return signal ? std::optional(signal) : std::nullopt;
}

bool Terminal::StopAsked() const { return stopAsked; }

void Terminal::StopProgram() {
    stopAsked = false;
    RestoreTerminal();
    std::raise(SIGSTOP);
}

bool Terminal::TakeBackAfterContinue() {
    if (!continued.exchange(false)) return false;
    // In the background this stops the program again (SIGTTOU) until `fg`.
    if (raw_) EnterRawMode();
    if (cursor_) HideCursor();
    return true;
}

}  // namespace tunavox::tool
