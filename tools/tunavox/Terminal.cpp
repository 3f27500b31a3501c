#include "tools/tunavox/Terminal.h"

#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tunavox::tool {
namespace {

constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What a signal handler needs to put the terminal back; set up before the
// handlers are installed and only read by them.
termios savedSettings;
std::atomic<bool> settingsSaved{false};
std::atomic<bool> cursorHidden{false};
std::atomic<int> caughtSignal{0};
int wakeupPipe[2] = {-1, -1};

void RestoreTerminal() {
    if (settingsSaved.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    if (cursorHidden.exchange(false)) (void)!write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
}

void OnEndingSignal(int signal) {
    caughtSignal = signal;
    const char byte = 0;
    (void)!write(wakeupPipe[1], &byte, 1);
}

// A crash restores the terminal and then dies of the same signal.
void OnCrash(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

Terminal::Terminal(KeyUse keyUse) {
    if (pipe(wakeupPipe) == 0) {
        fcntl(wakeupPipe[0], F_SETFL, O_NONBLOCK);
        fcntl(wakeupPipe[1], F_SETFL, O_NONBLOCK);
    }
    if (keyUse == KeyUse::Read && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedSettings) == 0) {
        termios raw = savedSettings;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));  // ISIG stays: Ctrl-C is a signal
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        settingsSaved = true;
        keys_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    if (OutputIsTerminal()) {
        cursor_ = true;
        cursorHidden = true;
        (void)!write(STDOUT_FILENO, kHideCursor, sizeof kHideCursor - 1);
    }
    for (int signal : kEndingSignals) Install(signal, OnEndingSignal);
    for (int signal : kCrashSignals) Install(signal, OnCrash);
}

Terminal::~Terminal() {
    for (int signal : kCrashSignals) Install(signal, SIG_DFL);
    for (int signal : kEndingSignals) Install(signal, SIG_DFL);
    RestoreTerminal();
    close(wakeupPipe[0]);
    close(wakeupPipe[1]);
    wakeupPipe[0] = wakeupPipe[1] = -1;
}

std::string Terminal::Wait(int milliseconds) {
    std::array<pollfd, 2> watched{{{wakeupPipe[0], POLLIN, 0}, {keys_ ? STDIN_FILENO : -1, POLLIN, 0}}};
    if (poll(watched.data(), watched.size(), milliseconds) <= 0) return {};
    char drained[16];
    while (read(wakeupPipe[0], drained, sizeof drained) > 0) {}
    std::string typed;
    if (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) keys_ = false;  // the terminal went away
    if (watched[1].revents & POLLIN) {
        char bytes[64];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count > 0) typed.assign(bytes, std::size_t(count));
    }
    return typed;
}

std::optional<int> Terminal::Signal() const {
    const int signal = caughtSignal;
    return signal ? std::optional(signal) : std::nullopt;
}

}  // namespace tunavox::tool
