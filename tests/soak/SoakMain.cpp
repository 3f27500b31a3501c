// tunavox-soak: plays three discs through tunavox.library for a long time,
// with tasks calling all thirteen functions at random into the real-time
// null sound output, then starts and ends a player many times. Reports the
// process's resident memory, open descriptors and threads (and the system
// stand-in's allocated bytes) after a warm-up and at the end of each phase,
// and fails when they grew or a call gave an answer it may not give.
//   tunavox-soak [--minutes M] [--cycles N] [--tasks T] [--seed S] [--pause-ms P]
#include "api/RandomCalls.h"
#include "devices/drive/DeviceRequest.h"
#include "support/LibraryBase.h"
#include "support/PlayerProcessCount.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/devices/drive/DriveImage.h"
#include "system/dos/Dos.h"
#include "system/exec/Memory.h"
#include "system/exec/Tasks.h"
#include "tools/common/LibrarySession.h"
#include "tools/common/ProgramSystem.h"
#include "tools/discmaker/DiscMaker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using stress::DiscLayout;
using tunavox::Slot;

constexpr ULONG kDrives = 3;
constexpr ULONG kEjectUnit = kDrives;
#if defined(TUNAVOX_PROGRAM_MORPHOS)
constexpr bool kPlayerEndsAtStop = true;
#else
constexpr bool kPlayerEndsAtStop = false;
#endif

// What may differ between the warm-up and the end of a phase. The heap in
// use is exact up to a few buffers; resident memory also counts the free
// pages that the allocator keeps in the heaps of every task that ever ran
// (many come and go), which moved by up to 5 MiB between rounds of runs
// without a leak.
constexpr long kHeapToleranceKiB = 256;
constexpr long kResidentToleranceKiB = 8192;

// One round of random calls, as its tasks and its watcher see it: the
// thread that keeps the round's time ends it, tasks say when they have made
// a call, and the watcher looks at the drives after each call. Everyone
// waits on the events here rather than on sleeps of their own, so nothing
// runs on past the round's end.
class Round {
public:
    // Keeps the round going until the time is up, then ends it.
    void RunUntil(Clock::time_point end) {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, end, [this] { return over_; });
        over_ = true;
        changed_.notify_all();
    }
    // A task's pause between two calls; false once the round is over.
    bool Pause(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex_);
        return !changed_.wait_for(lock, pause, [this] { return over_; });
    }
    void Called() {
        std::lock_guard lock(mutex_);
        ++calls_;
        changed_.notify_all();
    }
    // Waits for a call made since the last look; false once the round is over.
    bool NextCall() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return over_ || calls_ != seen_; });
        seen_ = calls_;
        return !over_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool over_ = false;
    std::uint64_t calls_ = 0;
    std::uint64_t seen_ = 0;
};

struct Options {
    double minutes = 60;
    unsigned long cycles = 1000;
    unsigned tasks = 8;
    std::uint64_t seed = 20261216;
    unsigned pauseMs = 10;  // average pause between a task's calls
};

// What the process holds of the host, and the stand-in's allocations.
struct Resources {
    long residentKiB = 0;
    long descriptors = 0;
    long threads = 0;
    long heapKiB = 0;  // allocated through malloc and new, in every heap and in mapped blocks
    std::uint64_t systemBytes = 0;
};

long StatusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
    return -1;
}

// Memory that the allocator holds free is handed back first, so that the
// resident figure shows what is in use rather than how the heaps of the
// tasks of past rounds were cut up.
Resources Measure() {
    ::malloc_trim(0);
    Resources r;
    r.residentKiB = StatusField("VmRSS");
    r.threads = StatusField("Threads");
    // Blocks past the allocator's mapping threshold get mappings of their
    // own, which the heaps' count leaves out; a leak of large blocks shows
    // only with them added.
    const struct mallinfo2 heap = ::mallinfo2();
    r.heapKiB = long((heap.uordblks + heap.hblkhd) / 1024);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++r.descriptors;
    }
    r.systemBytes = exec::BytesInUse();
    return r;
}

// Measures once no thread of an ended process is left. CDStop ends a MorphOS
// player, which may still be on its way out after its last reply: when the
// base counts none living, every process is waited for. An AmigaOS 4 player
// lives on, as does a MorphOS one that CDStop failed to end (a fault already
// reported); then only the ended ones are waited for.
Resources MeasureSettled(ULONG livingPlayers) {
    if (kPlayerEndsAtStop && livingPlayers == 0) {
        dos::WaitForAllProcesses();
    } else {
        dos::WaitForEndedProcesses();
    }
    return Measure();
}

void Print(const char* when, const Resources& r) {
    std::printf("  %-24s VmRSS %6ld KiB  heap %6ld KiB  descriptors %3ld  threads %3ld  stand-in bytes %llu\n", when,
                r.residentKiB, r.heapKiB, r.descriptors, r.threads, static_cast<unsigned long long>(r.systemBytes));
    std::fflush(stdout);
}

// Flat: descriptors, threads and the stand-in's bytes as they were, the
// heap and resident memory within their tolerances.
bool Flat(const char* phase, const Resources& start, const Resources& end) {
    bool flat = true;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) {
            std::printf("tunavox-soak: %s: %s\n", phase, what.c_str());
            flat = false;
        }
    };
    check(end.residentKiB - start.residentKiB <= kResidentToleranceKiB,
          "resident memory grew by " + std::to_string(end.residentKiB - start.residentKiB) + " KiB (tolerance " +
              std::to_string(kResidentToleranceKiB) + ")");
    check(end.heapKiB - start.heapKiB <= kHeapToleranceKiB,
          "the heap in use grew by " + std::to_string(end.heapKiB - start.heapKiB) + " KiB (tolerance " +
              std::to_string(kHeapToleranceKiB) + ")");
    check(end.descriptors == start.descriptors,
          "open descriptors went from " + std::to_string(start.descriptors) + " to " + std::to_string(end.descriptors));
    check(end.threads == start.threads,
          "threads went from " + std::to_string(start.threads) + " to " + std::to_string(end.threads));
    check(end.systemBytes == start.systemBytes, "the stand-in's allocations went from " +
                                                    std::to_string(start.systemBytes) + " to " +
                                                    std::to_string(end.systemBytes) + " bytes");
    return flat;
}

class Soak {
public:
    Soak(const Options& options, const std::filesystem::path& folder) : options_(options) {
        audio::AudioSinkFactory::SetOverride("null");
        audio::SystemAhiDevice();
        // Four tracks of 15 s on each disc, the first after a pregap on one.
        for (ULONG unit = 0; unit < kDrives; ++unit) {
            discmaker::DiscRecipe recipe;
            for (int track = 0; track < 4; ++track) {
                discmaker::TrackRecipe t;
                t.frames = 15 * 75 + 75 * unit;
                recipe.tracks.push_back(t);
            }
            recipe.tracks[0].index0Frames = unit == 1 ? 150 : 0;
            const auto made = discmaker::MakeDisc(recipe, folder / ("disc" + std::to_string(unit) + ".cue"));
            if (drive::InsertImage(unit, made.cueSheet))
                throw std::runtime_error("the image drive did not take " + made.cueSheet.string());
            DiscLayout layout;
            for (const auto& track : made.tracks) layout.starts.push_back(track.start);
            layout.starts.push_back(made.leadOut);
            layouts_.push_back(layout);
        }
        drive::SystemImageDrive().AddEmptyUnit(kEjectUnit);
    }

    LibrarySession& Session() { return session_; }
    unsigned long Faults() const { return faults_; }
    unsigned long Calls() const { return calls_; }

    void Fault(const std::string& what) {
        std::lock_guard lock(mutex_);
        if (++faults_ <= 20)
            std::printf("tunavox-soak: %s (seed %llu)\n", what.c_str(), (unsigned long long)options_.seed);
    }

    // Tasks call at random until the time is up; a watcher checks every
    // drive's state after each call; then every drive stops.
    void PlayRandomly(Clock::duration length, unsigned round) {
        const auto until = Clock::now() + length;
        Round calls;
        const stress::Report report = [this](const std::string& f) { Fault(f); };
        std::vector<std::thread> tasks;
        for (unsigned task = 0; task < options_.tasks; ++task) {
            tasks.emplace_back([&, task] {
                const ULONG unit = task % kDrives;
                drivetest::DeviceRequest request, eject;
                IOStdReq unopened{};
                if (request.Open(drive::DriveImage::kName, unit) != 0 ||
                    eject.Open(drive::DriveImage::kName, kEjectUnit) != 0)
                    return report("task " + std::to_string(task) + " could not open its drives");
                const std::uint64_t seed = stress::TaskSeed(options_.seed + round, task);
                stress::RandomCaller caller(session_.Door(), {request.Std(), &layouts_[unit], eject.Std(), &unopened},
                                            seed, "round " + std::to_string(round) + " task " + std::to_string(task),
                                            report);
                stress::Numbers pauses(seed + 1);
                do {
                    caller.CallOnce();
                    calls.Called();
                } while (calls.Pause(std::chrono::milliseconds(pauses.Below(2 * options_.pauseMs + 1))));
                calls_ += caller.Calls();
            });
        }
        std::thread watcher([&] {
            std::vector<std::unique_ptr<drivetest::DeviceRequest>> requests;
            for (ULONG unit = 0; unit < kDrives; ++unit) {
                requests.push_back(std::make_unique<drivetest::DeviceRequest>());
                requests.back()->Open(drive::DriveImage::kName, unit);
            }
            while (calls.NextCall()) {
                for (ULONG unit = 0; unit < kDrives; ++unit)
                    stress::RandomCaller::CheckStatus(session_.Door(), requests[unit]->Std(), layouts_[unit], report);
            }
        });
        calls.RunUntil(until);
        for (auto& task : tasks) task.join();
        watcher.join();
        StopAll();
    }

    void StopAll() {
        for (ULONG unit = 0; unit < kDrives; ++unit) {
            drivetest::DeviceRequest request;
            request.Open(drive::DriveImage::kName, unit);
            if (session_.Door().Call<Slot::CDStop>(request.Std()) != 0)
                Fault("CDStop at the end of a round did not give 0");
            if (session_.Door().Call<Slot::CDActive>(request.Std()) != 0) Fault("a drive still plays after CDStop");
        }
        if (PlayerProcessCount(TunavoxBaseOf(session_.Base())) != 0)
            Fault("player processes are left after CDStop on every drive");
    }

    // A player started with CDPlay and stopped with CDStop, which ends it on
    // MorphOS.
    void Cycles(unsigned long count) {
        drivetest::DeviceRequest request;
        request.Open(drive::DriveImage::kName, 0);
        const auto tracks = UBYTE(layouts_[0].TrackCount());
        for (unsigned long cycle = 0; cycle < count; ++cycle) {
            const LONG played = session_.Door().Call<Slot::CDPlay>(1, tracks, request.Std());
            const LONG active = session_.Door().Call<Slot::CDActive>(request.Std());
            const LONG stopped = session_.Door().Call<Slot::CDStop>(request.Std());
            if (played != 0 || stopped != 0)
                Fault("cycle " + std::to_string(cycle) + ": CDPlay gave " + std::to_string(played) + ", CDStop " +
                      std::to_string(stopped));
            if (active != 0 && active != 1)
                Fault("cycle " + std::to_string(cycle) + ": CDActive gave " + std::to_string(active));
            if (kPlayerEndsAtStop && PlayerProcessCount(TunavoxBaseOf(session_.Base())) != 0)
                Fault("cycle " + std::to_string(cycle) + ": the player process lives on after CDStop");
        }
        calls_ += 3 * count;
    }

private:
    Options options_;
    std::vector<DiscLayout> layouts_;
    LibrarySession session_;
    std::mutex mutex_;
    unsigned long faults_ = 0;
    std::atomic<unsigned long> calls_{0};
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (name == "--minutes") options.minutes = std::strtod(value, nullptr);
        else if (name == "--cycles") options.cycles = std::strtoul(value, nullptr, 10);
        else if (name == "--tasks") options.tasks = unsigned(std::strtoul(value, nullptr, 10));
        else if (name == "--seed") options.seed = std::strtoull(value, nullptr, 0);
        else if (name == "--pause-ms") options.pauseMs = unsigned(std::strtoul(value, nullptr, 10));
        else return false;
    }
    return options.minutes > 0 && options.tasks > 0;
}

}  // namespace

// The random play, the cycles and the verdict; 0 when every answer was one
// the function may give and the resources stayed flat.
int Run(const Options& options, const std::filesystem::path& folder) {
    Soak soak(options, folder);
    if (!soak.Session().Loaded()) {
        std::fprintf(stderr, "tunavox-soak: tunavox.library did not open\n");
        return 1;
    }
    const auto length =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.minutes * 60));
    const auto warmUp = std::min<Clock::duration>(length / 4, std::chrono::seconds(60));
    std::printf("tunavox-soak (%s): %u tasks on %lu drives for %.1f minutes, then %lu start/stop cycles; seed %llu\n",
                kPlayerEndsAtStop ? "MorphOS" : "AmigaOS 4", options.tasks, static_cast<unsigned long>(kDrives),
                options.minutes, options.cycles, static_cast<unsigned long long>(options.seed));

    // Random play: a warm-up round, then rounds of at most a minute, so
    // every task's threads come and go many times.
    soak.PlayRandomly(warmUp, 0);
    const auto measureSettled = [&soak] {
        return MeasureSettled(PlayerProcessCount(TunavoxBaseOf(soak.Session().Base())));
    };
    const Resources playStart = measureSettled();
    Print("play, after warm-up:", playStart);
    unsigned round = 1;
    for (auto left = length - warmUp; left > Clock::duration::zero(); left -= std::chrono::seconds(60), ++round) {
        soak.PlayRandomly(std::min<Clock::duration>(left, std::chrono::seconds(60)), round);
        Print(("play, after round " + std::to_string(round) + ":").c_str(), Measure());
    }
    const Resources playEnd = measureSettled();
    Print("play, at the end:", playEnd);

    // Start and stop cycles, after a warm-up of a few.
    soak.Cycles(20);
    const Resources cycleStart = measureSettled();
    Print("cycles, after 20:", cycleStart);
    soak.Cycles(options.cycles);
    const Resources cycleEnd = measureSettled();
    Print(("cycles, after " + std::to_string(options.cycles + 20) + ":").c_str(), cycleEnd);

    // Both are judged, and each prints its figures.
    const bool playFlat = Flat("random play", playStart, playEnd);
    const bool cyclesFlat = Flat("start/stop cycles", cycleStart, cycleEnd);
    const bool flat = playFlat && cyclesFlat;
    const bool closed = soak.Session().Close();
    if (!closed) std::printf("tunavox-soak: the library stayed in the system after its last close\n");
    std::printf("tunavox-soak: %lu calls, %lu faults; resources %s; library %s\n", soak.Calls(), soak.Faults(),
                flat ? "flat" : "NOT flat", closed ? "expunged" : "NOT expunged");
    return soak.Faults() == 0 && flat && closed ? 0 : 1;
}

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: tunavox-soak [--minutes M (60)] [--cycles N (1000)] [--tasks T (8)] [--seed S] "
                     "[--pause-ms P (10)]\n");
        return 2;
    }
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tunavox-soak-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int status = 1;
    try {
        status = Run(options, folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tunavox-soak: %s\n", error.what());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
