// Polls the drive's player from a task of its own, so that a command the
// main task sends never waits behind a status exchange.
//
// Who owns what: the status thread owns its drive request (opened on the
// unit of the main task's request, which only the main task uses) and the
// PlayerControl over it; the main task owns the PlaySession and sends every
// command. The two share only what mutex_ guards: the newest snapshot, the
// count of commands carried out, and the stop request.
#pragma once

#include "system/exec/Io.h"
#include "tools/common/LibraryDoor.h"
#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/PlaySession.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tunavox::tool {

class StatusTask {
public:
    // Starts the task and waits until its drive request is open (or not);
    // `published` runs on the status task after each new snapshot.
    StatusTask(const LibraryDoor& library, const OpenedDrive& drive, std::function<void()> published);
    // Stops the task and waits for it to close its request.
    ~StatusTask();
    StatusTask(const StatusTask&) = delete;
    StatusTask& operator=(const StatusTask&) = delete;

    // Why the task's drive request did not open; then it takes no snapshots.
    const std::optional<std::string>& Failure() const { return failure_; }
    // The main task calls this after each command it sent: a snapshot begun
    // before the command's reply may show the player as it was, so it is dropped.
    void CommandDone();
    // The newest snapshot begun after the last command, once.
    std::optional<PlayerSnapshot> Take();

private:
    void Run(const LibraryDoor& library, const OpenedDrive& drive);
    void Follow(PlayerControl& control);
    bool Stopping(std::chrono::milliseconds rest);

    std::function<void()> published_;
    std::optional<std::string> failure_;  // written before the constructor returns, read-only after
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool stop_ = false;
    std::uint64_t commands_ = 0;
    std::optional<PlayerSnapshot> latest_;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace tunavox::tool
