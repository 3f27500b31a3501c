// A host program started by a test (a sound server, a recorder, a peer
// tool), stopped by its own process id. Its output and errors go to files,
// or are captured and read as they come, so a test can wait for what the
// program says instead of looking again and again. Every wait is bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tunavox::test {

// Where one output stream of the program goes.
struct OutputTo {
    static OutputTo File(std::string path) { return {std::move(path), false}; }
    static OutputTo Capture() { return {"", true}; }

    std::string path;
    bool captured;
};

// What the program has written to its captured streams so far.
struct CapturedOutput {
    std::string output;
    std::string errors;
    bool ended = false;  // the program has ended and all it wrote is here
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (looked up on PATH) with the test's environment
    // plus the given NAME=VALUE settings. False with a message when it
    // cannot start.
    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const OutputTo& output, const OutputTo& errors, std::string& why);
    bool Running() const { return pid_ > 0; }
    // Sends the signal and waits for the end; kills it if it outlives the
    // timeout. Returns the exit status, or -1 when it had to be killed.
    int Stop(int signalNumber, std::chrono::milliseconds timeout);
    // Waits for the process to end by itself; false on timeout.
    bool WaitForExit(std::chrono::milliseconds timeout, int& status);

    // Waits until `ready` holds for the captured output, asking again each
    // time more arrives and once the program has ended; false when the
    // bound passes first. `ready` runs under the capture's lock.
    bool WaitForOutput(const std::function<bool(const CapturedOutput&)>& ready, std::chrono::milliseconds bound);
    CapturedOutput Captured() const;

private:
    void ReadCaptured(int outputDescriptor, int errorDescriptor);

    pid_t pid_ = -1;
    int pidDescriptor_ = -1;  // readable once the process has ended

    std::thread reader_;
    mutable std::mutex capturedMutex_;
    std::condition_variable capturedChanged_;
    CapturedOutput captured_;
};

}  // namespace tunavox::test
