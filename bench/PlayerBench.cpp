// The library's calls and its player, through the doors of the build, on an
// image drive, with ahi.device playing to the null output (paced by the
// system clock as a sound card would, so a playing player runs in real
// time):
//  - a command round trip (CDActive) to an idle and to a playing player,
//    beside BM_ExecMessageRoundTrip;
//  - CDGetVolume, which sends no message, and a bare function call, beside
//    CDActive;
//  - CDPlay to a drive with an idle player (READ TOC and one exchange),
//    beside CDReadTOC alone;
//  - operator new allocations while the player streams, per second of
//    audio, beside the same count for a second of an idle player.
#include "LibraryOnDrive.h"
#include "SmokeRun.h"
#include "frame/base/BuildProfile.h"
#include "support/AllocationCount.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tunavox::Slot;
using Clock = std::chrono::steady_clock;

constexpr double kFramesPerSecond = 75;

// A library on the drive whose player is idle; the benchmark ends when it
// cannot be had, and fails when no player lived through the measurement
// (looked at before and after it, to keep the look out of the timing).
template <class Body> void WithIdlePlayer(benchmark::State& state, Body body) {
    LibraryOnDrive library("null");
    if (!library.Problem().empty()) return state.SkipWithError(library.Problem().c_str());
    if (!library.StartIdlePlayer()) return state.SkipWithError("the player did not start or did not stop");
    if (!LibraryOnDrive::PlayerLives()) return state.SkipWithError("no player lives before the measurement");
    body(library);
    if (!state.error_occurred() && !LibraryOnDrive::PlayerLives())
        state.SkipWithError("no player lived through the measurement");
}

void BM_CDActiveToIdlePlayer(benchmark::State& state) {
    WithIdlePlayer(state, [&](LibraryOnDrive& library) {
        for (auto _ : state) {
            if (library.Door().Call<Slot::CDActive>(library.Drive()) != 0)
                return state.SkipWithError("the player plays");
        }
    });
}
BENCHMARK(BM_CDActiveToIdlePlayer)->UseRealTime();

// A playing player looks at its commands once per chunk, between waits for
// the chunk before to play out, so the answer takes up to a chunk's time.
// Each call comes at a random moment within a chunk (the pause before it is
// not timed), so the figure is the mean a caller sees, not a phase that
// locks onto the player's.
void BM_CDActiveToPlayingPlayer(benchmark::State& state) {
    LibraryOnDrive library("null");
    if (!library.Problem().empty()) return state.SkipWithError(library.Problem().c_str());
    if (library.Door().Call<Slot::CDPlay>(1, 1, library.Drive()) != 0) return state.SkipWithError("CDPlay failed");
    std::minstd_rand random(1);
    const int chunkMilliseconds = int(kProfile.writeChunkFrames * 1000 / kFramesPerSecond);
    std::uniform_int_distribution<int> pause(0, chunkMilliseconds);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const auto start = Clock::now();
        const LONG active = library.Door().Call<Slot::CDActive>(library.Drive());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (active != 1) return state.SkipWithError("the player stopped playing");
    }
}
BENCHMARK(BM_CDActiveToPlayingPlayer)->Iterations(SmokeOr(12))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CDGetVolume(benchmark::State& state) {
    WithIdlePlayer(state, [&](LibraryOnDrive& library) {
        tunavox::VolumeRecord volume{};
        for (auto _ : state) {
            if (library.Door().Call<Slot::CDGetVolume>(&volume, library.Drive()) != 0)
                return state.SkipWithError("CDGetVolume failed");
            benchmark::DoNotOptimize(volume);
        }
    });
}
BENCHMARK(BM_CDGetVolume)->UseRealTime();

// The baseline of the calls: a function that does nothing, called through
// a pointer the compiler cannot see through, with a door call's arguments.
[[gnu::noinline]] LONG Nothing(tunavox::VolumeRecord* record, IOStdReq* request) {
    benchmark::DoNotOptimize(record);
    benchmark::DoNotOptimize(request);
    return 0;
}

void BM_BareFunctionCall(benchmark::State& state) {
    LONG (*volatile call)(tunavox::VolumeRecord*, IOStdReq*) = Nothing;
    tunavox::VolumeRecord volume{};
    IOStdReq request{};
    for (auto _ : state) benchmark::DoNotOptimize(call(&volume, &request));
}
BENCHMARK(BM_BareFunctionCall);

void BM_CDReadTOC(benchmark::State& state) {
    WithIdlePlayer(state, [&](LibraryOnDrive& library) {
        tunavox::TocRecord toc{};
        for (auto _ : state) {
            if (library.Door().Call<Slot::CDReadTOC>(&toc, library.Drive()) != 0)
                return state.SkipWithError("CDReadTOC failed");
            benchmark::DoNotOptimize(toc);
        }
    });
}
BENCHMARK(BM_CDReadTOC)->UseRealTime();

// Only CDPlay is timed. Between two, an untimed PLAY of an empty range
// makes the player idle again without ending it (CDStop would end a
// MorphOS player), and a pause lets it fall asleep on its command port.
void BM_CDPlayToIdlePlayer(benchmark::State& state) {
    WithIdlePlayer(state, [&](LibraryOnDrive& library) {
        const ULONG first = library.FirstFrame();
        for (auto _ : state) {
            const auto start = Clock::now();
            const LONG result = library.Door().Call<Slot::CDPlay>(1, 1, library.Drive());
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            if (result != 0) return state.SkipWithError("CDPlay failed");
            if (library.Door().Call<Slot::CDPlayAddr>(first, first, library.Drive()) != 0)
                return state.SkipWithError("CDPlayAddr of an empty range failed");
            std::this_thread::sleep_for(20ms);
        }
    });
}
BENCHMARK(BM_CDPlayToIdlePlayer)->Iterations(SmokeOr(12))->UseManualTime()->Unit(benchmark::kMicrosecond);

void ReportAllocations(benchmark::State& state, std::uint64_t allocations, double seconds) {
    state.counters["allocations"] = benchmark::Counter(double(allocations));
    state.counters["allocations_per_s"] = benchmark::Counter(double(allocations) / seconds);
}

// Allocations over four seconds of audio after the first second, whatever
// task made them: the player, the drive's and the audio device's threads.
// The seconds of audio are the player's progress on the disc.
void BM_AllocationsWhileStreaming(benchmark::State& state) {
    LibraryOnDrive library("null");
    if (!library.Problem().empty()) return state.SkipWithError(library.Problem().c_str());
    for (auto _ : state) {
        if (library.Door().Call<Slot::CDPlay>(1, 1, library.Drive()) != 0) return state.SkipWithError("CDPlay failed");
        std::this_thread::sleep_for(1s);
        const auto from = library.Position();
        const std::uint64_t before = AllocationsSoFar();
        std::this_thread::sleep_for(4s);
        const std::uint64_t made = AllocationsSoFar() - before;
        const auto to = library.Position();
        if (!from || !to) return state.SkipWithError("CDTitleTime failed");
        if (library.Door().Call<Slot::CDActive>(library.Drive()) != 1)
            return state.SkipWithError("the player stopped playing");
        if (*to <= *from) return state.SkipWithError("the player made no progress");
        ReportAllocations(state, made, (*to - *from) / kFramesPerSecond);
    }
}
BENCHMARK(BM_AllocationsWhileStreaming)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The baseline: a second of the same setup with the player idle.
void BM_AllocationsWhileIdle(benchmark::State& state) {
    WithIdlePlayer(state, [&](LibraryOnDrive& library) {
        for (auto _ : state) {
            std::this_thread::sleep_for(100ms);
            const std::uint64_t before = AllocationsSoFar();
            std::this_thread::sleep_for(1s);
            ReportAllocations(state, AllocationsSoFar() - before, 1.0);
        }
        if (library.Door().Call<Slot::CDActive>(library.Drive()) != 0) state.SkipWithError("the player was not idle");
    });
}
BENCHMARK(BM_AllocationsWhileIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
