/*
 * Sets up a benchmark's library, disc and drive request in the constructor, ending with the disc's
 * first frame. A step that fails leaves its reason in problem_ and skips the rest, so callers
 * check Problem() first. The other calls then reach the player through the door with that same
 * request.
 */
#include "LibraryOnDrive.h"

#include "BenchDisc.h"
#include "frame/base/BuildProfile.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/devices/drive/DriveImage.h"
#include "system/exec/Tasks.h"

#include <chrono>
#include <thread>

using tunavox::Slot;

LibraryOnDrive::LibraryOnDrive(const std::string& output) : LibraryOnDrive(output, BenchDisc::Get().Sheet()) {}

LibraryOnDrive::LibraryOnDrive(const std::string& output, const std::filesystem::path& sheet) {
    audio::AudioSinkFactory::SetOverride(output);
    audio::SystemAhiDevice();
    if (!library_.Loaded()) {
        problem_ = "cannot load tunavox.library";
        return;
    }
    if (drive::InsertImage(kUnit, sheet)) {
        problem_ = "cannot insert the benchmarks' disc";
        return;
    }
    if (request_.Open(drive::DriveImage::kName, kUnit) != 0) {
        problem_ = "cannot open the image drive";
        return;
    }
    tunavox::TocRecord toc{};
    if (Door().Call<Slot::CDReadTOC>(&toc, Drive()) != 0) {
        problem_ = "cannot read the table of contents";
        return;
    }
    firstFrame_ = toc.StartLBA[0];
}

LibraryOnDrive::~LibraryOnDrive() {
    // After a failed setup the library or the request may be unusable, so no call is made. Both
    // members outlive this body.
    if (problem_.empty()) Door().Call<Slot::CDStop>(Drive());
}

std::optional<ULONG> LibraryOnDrive::Position() {
    tunavox::TitleTimeRecord times{};
    if (Door().Call<Slot::CDTitleTime>(&times, Drive()) != 0) return std::nullopt;
    return times.DiscPosition;
}

bool LibraryOnDrive::PlayerLives() { return exec::FindTask(kPlayerProcessName.data()) != nullptr; }

std::optional<std::chrono::nanoseconds> LibraryOnDrive::DriveCpuTime() {
    return drive::SystemImageDrive().UnitCpuTime(kUnit);
}

bool LibraryOnDrive::StartIdlePlayer() {
    using namespace std::chrono_literals;
    // The end is exclusive: from first frame 150, the range 150 to 151 plays one frame.
    if (Door().Call<Slot::CDPlayAddr>(firstFrame_, firstFrame_ + 1, Drive()) != 0) return false;
    // Setting up only: a short poll until the one frame has been handed on.
    for (auto waited = 0ms; waited < 5s; waited += 1ms) {
        // Any result but 0 keeps polling. Only the sleeps are counted, so slow calls stretch the
        // five seconds.
        if (Door().Call<Slot::CDActive>(Drive()) == 0) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}
