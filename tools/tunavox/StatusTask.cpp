#include "tools/tunavox/StatusTask.h"

#include "tools/tunavox/LibraryPlayerControl.h"

#include <chrono>

namespace tunavox::tool {
namespace {

// The player answers once per chunk (0.2 s or more) while it plays, at once
// while it is idle; a short rest between snapshots keeps an idle player from
// being asked without pause and still lets every chunk be seen.
constexpr auto kRest = std::chrono::milliseconds(40);

}  // namespace

StatusTask::StatusTask(const LibraryDoor& library, const OpenedDrive& drive, std::function<void()> published)
    : published_(std::move(published)), thread_([this, &library, &drive] { Run(library, drive); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

StatusTask::~StatusTask() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StatusTask::CommandDone() {
    const std::lock_guard lock(mutex_);
    ++commands_;
    latest_.reset();
}

std::optional<PlayerSnapshot> StatusTask::Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(latest_, std::nullopt);
}

void StatusTask::Run(const LibraryDoor& library, const OpenedDrive& drive) {
    OpenedDrive own;
    {
        const std::lock_guard lock(mutex_);
        failure_ = own.OpenSameUnit(drive);
        started_ = true;
    }
    changed_.notify_all();
    if (failure_) return;
    LibraryPlayerControl control(library, own.Request());
    Follow(control);
}

// Takes snapshots until asked to stop; each is kept only if no command was
// carried out while it was taken.
void StatusTask::Follow(PlayerControl& control) {
    while (!Stopping()) {
        std::uint64_t commandsBefore = 0;
        {
            const std::lock_guard lock(mutex_);
            commandsBefore = commands_;
        }
        const PlayerSnapshot snapshot = TakeSnapshot(control);
        {
            const std::lock_guard lock(mutex_);
            if (commands_ != commandsBefore) continue;
            latest_ = snapshot;
        }
        published_();
    }
}

// Rests between snapshots; true once the task is to end.
bool StatusTask::Stopping() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kRest, [this] { return stop_; });
}

}  // namespace tunavox::tool
