// A host program started by a test (a sound server, a recorder, a peer
// tool), stopped by its own process id. Every wait on it is bounded.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tunavox::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (looked up on PATH) with the test's environment
    // plus the given NAME=VALUE settings, its output and errors going to
    // the given files. False with a message when it cannot start.
    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::string& outputPath, const std::string& errorPath, std::string& why);
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Sends the signal and waits for the end; kills it if it outlives the
    // timeout. Returns the exit status, or -1 when it had to be killed.
    int Stop(int signalNumber, std::chrono::milliseconds timeout);
    // Waits for the process to end by itself; false on timeout.
    bool WaitForExit(std::chrono::milliseconds timeout, int& status);

private:
    pid_t pid_ = -1;
    int pidDescriptor_ = -1;   // readable once the process has ended
};

}  // namespace tunavox::test
