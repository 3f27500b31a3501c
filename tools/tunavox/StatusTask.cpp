#include "tools/tunavox/StatusTask.h"

#include "tools/tunavox/LibraryPlayerControl.h"

#include <chrono>

namespace tunavox::tool {
namespace {

// The player answers once per chunk (0.2 s or more) while it plays, at once
// while it is idle; a short rest between snapshots keeps an idle player from
// being asked without pause and still lets every chunk be seen. While the
// player stands still (paused, stopped) it is asked less often, still within
// a chunk; a command ends the rest.
constexpr auto kRest = std::chrono::milliseconds(40);
constexpr auto kStillRest = std::chrono::milliseconds(150);

bool SameSnapshot(const PlayerSnapshot& a, const PlayerSnapshot& b) {
    return a.active == b.active && a.times.DiscPosition == b.times.DiscPosition &&
           a.times.TrackLength == b.times.TrackLength && a.times.DiscLength == b.times.DiscLength;
}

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
    {
        const std::lock_guard lock(mutex_);
        ++commands_;
        latest_.reset();
    }
    changed_.notify_all();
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
    std::optional<PlayerSnapshot> last;
    bool still = false;
    while (!Stopping(still ? kStillRest : kRest)) {
        std::uint64_t commandsBefore = 0;
        {
            const std::lock_guard lock(mutex_);
            commandsBefore = commands_;
        }
        const PlayerSnapshot snapshot = TakeSnapshot(control);
        still = last && SameSnapshot(*last, snapshot);
        last = snapshot;
        {
            const std::lock_guard lock(mutex_);
            if (commands_ != commandsBefore) continue;
            latest_ = snapshot;
        }
        published_();
    }
}

// Rests between snapshots, until a command is carried out at the latest;
// true once the task is to end.
bool StatusTask::Stopping(std::chrono::milliseconds rest) {
    std::unique_lock lock(mutex_);
    const std::uint64_t commands = commands_;
    changed_.wait_for(lock, rest, [&] { return stop_ || commands_ != commands; });
    return stop_;
}

}  // namespace tunavox::tool
