#include "devices/audio/ChildProcess.h"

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

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& string : strings) pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (Running()) Stop(SIGKILL, std::chrono::seconds(5));
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         const std::string& outputPath, const std::string& errorPath, std::string& why) {
    std::vector<std::string> argumentStrings = arguments;
    std::vector<std::string> environmentStrings = MergedEnvironment(environment);
    auto argv = Pointers(argumentStrings);
    auto envp = Pointers(environmentStrings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        why = "cannot start " + arguments[0] + ": " + std::strerror(error);
        return false;
    }
    pidDescriptor_ = int(syscall(SYS_pidfd_open, pid_, 0));
    return true;
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout, int& status) {
    if (!Running()) return true;
    int raw = 0;
    if (pidDescriptor_ >= 0) {
        pollfd ended{pidDescriptor_, POLLIN, 0};
        if (poll(&ended, 1, int(timeout.count())) <= 0 || waitpid(pid_, &raw, 0) != pid_) return false;
    } else {
        // Without a process descriptor (old kernels), look every few milliseconds.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (waitpid(pid_, &raw, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            usleep(5000);
        }
    }
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (pidDescriptor_ >= 0) close(pidDescriptor_);
    pidDescriptor_ = -1;
    pid_ = -1;
    return true;
}

int ChildProcess::Stop(int signalNumber, std::chrono::milliseconds timeout) {
    if (!Running()) return 0;
    int status = 0;
    kill(pid_, signalNumber);
    if (WaitForExit(timeout, status)) return status;
    kill(pid_, SIGKILL);
    WaitForExit(std::chrono::seconds(5), status);
    return -1;
}

}  // namespace tunavox::test
