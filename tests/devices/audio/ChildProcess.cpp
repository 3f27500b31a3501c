/*
 * Starts a program with posix_spawnp, gathers its output on a reader thread and ends it by signal.
 * Start sets pid_ and pidDescriptor_, then hands the read ends of the pipes to ReadCaptured, which
 * appends to captured_ under capturedMutex_ and wakes WaitForOutput. WaitForExit reaps the
 * process, joins the reader and resets the ids; Stop and the destructor go through it. The
 * captured text stays readable after the end, until the next Start clears it.
 */
#include "devices/audio/ChildProcess.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tunavox::test {
namespace {

// Inherited settings that an addition names are dropped, so the program sees one value per name.
// The "=" belongs to the comparison: HOME=/tmp/x replaces HOME=/root but leaves HOMEPAGE=y alone.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& additions) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string setting = *entry;
        const std::string name = setting.substr(0, setting.find('='));
        bool replaced = false;
        for (const auto& addition : additions) replaced = replaced || addition.starts_with(name + "=");
        if (!replaced) merged.push_back(setting);
    }
    merged.insert(merged.end(), additions.begin(), additions.end());
    return merged;
}

// The pointers lead into the strings' own buffers, so the vector must outlive them and stay
// unchanged. The closing null marks the end of the list for the spawn call.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& string : strings) pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::~ChildProcess() {
    // Stopping also joins the reader; destroying a std::thread that is still joinable would
    // terminate the test.
    if (Running()) Stop(SIGKILL, std::chrono::seconds(5));
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         const OutputTo& output, const OutputTo& errors, std::string& why) {
    std::vector<std::string> argumentStrings = arguments;
    std::vector<std::string> environmentStrings = MergedEnvironment(environment);
    auto argv = Pointers(argumentStrings);
    auto envp = Pointers(environmentStrings);

    // A captured stream is a pipe: the program writes one end, the reader
    // thread reads the other. Both ends close on exec; dup2 gives the
    // program its copy.
    std::array<int, 2> outputPipe{-1, -1};
    std::array<int, 2> errorPipe{-1, -1};
    const auto closePipes = [&] {
        for (int descriptor : {outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]}) {
            if (descriptor >= 0) close(descriptor);
        }
    };
    if ((output.captured && pipe2(outputPipe.data(), O_CLOEXEC) != 0) ||
        (errors.captured && pipe2(errorPipe.data(), O_CLOEXEC) != 0)) {
        // The message takes errno before closePipes, whose close calls may change it.
        why = std::string("cannot make a pipe for ") + arguments[0] + ": " + std::strerror(errno);
        closePipes();
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const auto direct = [&actions](const OutputTo& to, const std::array<int, 2>& pipe, int stream) {
        if (to.captured) {
            posix_spawn_file_actions_adddup2(&actions, pipe[1], stream);
        } else {
            posix_spawn_file_actions_addopen(&actions, stream, to.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
    };
    direct(output, outputPipe, STDOUT_FILENO);
    direct(errors, errorPipe, STDERR_FILENO);
    // The error comes back as the return value, not in errno.
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the reader would never see the end of the pipe. The -1
    // below keeps closePipes from closing these numbers twice.
    if (outputPipe[1] >= 0) close(outputPipe[1]);
    if (errorPipe[1] >= 0) close(errorPipe[1]);
    outputPipe[1] = errorPipe[1] = -1;
    if (error != 0) {
        pid_ = -1;
        why = "cannot start " + arguments[0] + ": " + std::strerror(error);
        closePipes();
        return false;
    }

    // Every wait on the program is a wait on this descriptor.
    pidDescriptor_ = int(syscall(SYS_pidfd_open, pid_, 0));
    if (pidDescriptor_ < 0) {
        why = std::string("cannot watch ") + arguments[0] + " (pidfd_open: " + std::strerror(errno) +
              "); the tests need Linux 5.3 or later";
        // No reader runs yet, so this path must end and reap the program and close the read ends
        // itself.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        closePipes();
        return false;
    }

    captured_ = CapturedOutput{};
    // With nothing captured there is no reader to set this later, and WaitForOutput would sit out
    // its whole bound.
    captured_.ended = !output.captured && !errors.captured;
    if (!captured_.ended) reader_ = std::thread(&ChildProcess::ReadCaptured, this, outputPipe[0], errorPipe[0]);
    return true;
}

void ChildProcess::ReadCaptured(int outputDescriptor, int errorDescriptor) {
    for (int descriptor : {outputDescriptor, errorDescriptor}) {
        // drain reads until the pipe is empty; a blocking read would hang there while the program
        // is quiet.
        if (descriptor >= 0) fcntl(descriptor, F_SETFL, O_NONBLOCK);
    }
    // poll skips entries with a negative descriptor, which is how an uncaptured or finished stream
    // drops out. The first two places match the order of `into`.
    std::array<pollfd, 3> watched{
        {{outputDescriptor, POLLIN, 0}, {errorDescriptor, POLLIN, 0}, {pidDescriptor_, POLLIN, 0}}};
    std::array<std::string CapturedOutput::*, 2> into{&CapturedOutput::output, &CapturedOutput::errors};
    // Reads what a pipe holds now; at its end the pipe leaves the watch.
    const auto drain = [&](std::size_t stream) {
        char buffer[65536];
        while (watched[stream].fd >= 0) {
            const ssize_t got = read(watched[stream].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // EAGAIN means empty for now, so the pipe stays watched. End of file or another
                // error closes it.
                if (got == 0 || errno != EAGAIN) {
                    close(watched[stream].fd);
                    watched[stream].fd = -1;
                }
                return;
            }
            std::lock_guard lock(capturedMutex_);
            (captured_.*into[stream]).append(buffer, std::size_t(got));
            capturedChanged_.notify_all();
        }
    };
    bool ended = false;
    while (!ended) {
        // No timeout is needed, since the end of the program wakes the poll too. After an
        // interrupted poll the drains do no harm, as their reads do not block.
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
        ended = watched[2].revents != 0;
        // Once the program has ended, what it wrote is all in the pipes.
        for (std::size_t stream = 0; stream < into.size(); ++stream) {
            // The last round drains both streams whatever poll said, since output may have come
            // between its look at the pipe and the end.
            if (ended || watched[stream].revents != 0) drain(stream);
        }
    }
    for (std::size_t stream = 0; stream < into.size(); ++stream) {
        // A pipe is still open here if, say, a child of the program holds its write end; the loop
        // does not wait for that.
        if (watched[stream].fd >= 0) close(watched[stream].fd);
    }
    std::lock_guard lock(capturedMutex_);
    captured_.ended = true;
    capturedChanged_.notify_all();
}

bool ChildProcess::WaitForOutput(const std::function<bool(const CapturedOutput&)>& ready,
                                 std::chrono::milliseconds bound) {
    std::unique_lock lock(capturedMutex_);
    // The end of the program also ends the wait, but `ready` decides the result: a program that
    // prints the line and exits at once still gives true. `ready` must not call Captured(), which
    // takes the same lock.
    capturedChanged_.wait_for(lock, bound, [&] { return ready(captured_) || captured_.ended; });
    return ready(captured_);
}

CapturedOutput ChildProcess::Captured() const {
    std::lock_guard lock(capturedMutex_);
    return captured_;
}

// When nothing runs this returns true and leaves status as it was.
bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout, int& status) {
    if (!Running()) return true;
    pollfd ended{pidDescriptor_, POLLIN, 0};
    int raw = 0;
    // The descriptor is readable only once the process has ended, so waitpid does not block past
    // the timeout.
    if (poll(&ended, 1, int(timeout.count())) <= 0 || waitpid(pid_, &raw, 0) != pid_) return false;
    // Death by a signal is told as a shell does: SIGKILL, 9, gives 137.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // The reader sees the end through the process descriptor and stops.
    if (reader_.joinable()) reader_.join();
    close(pidDescriptor_);
    pidDescriptor_ = -1;
    pid_ = -1;
    return true;
}

int ChildProcess::Stop(int signalNumber, std::chrono::milliseconds timeout) {
    if (!Running()) return 0;
    int status = 0;
    kill(pid_, signalNumber);
    if (WaitForExit(timeout, status)) return status;
    // The second wait reaps the killed process and joins the reader; its status is dropped in
    // favour of -1.
    kill(pid_, SIGKILL);
    WaitForExit(std::chrono::seconds(5), status);
    return -1;
}

}  // namespace tunavox::test
