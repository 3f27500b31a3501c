// The player through a real PulseAudio server: CDPlay through the library's
// door on an image drive, the player, ahi.device, the server's sink.
//  - CPU time of the whole process (player, drive, audio device and
//    libpulse threads) per second of audio it plays, in its steady state,
//    with the drive's own share (its unit's thread) as a counter apart;
//    beside BM_AhiDeviceCpuPerAudioSecond (ahi.device alone) and
//    BM_PaplayCpuPerAudioSecond of the same run.
//  - The time from the CDPlay call until the first sample arrives at the
//    sink's monitor, for a new player (CDPlay starts it and opens its audio
//    output) and for an idle one; beside BM_SendIOToFirstSampleAtServer
//    (ahi.device alone) and BM_CDReadTOC (the READ TOC that CDPlay makes
//    first). The monitor is where the server has mixed the sample, the
//    last point a program can observe: what a listener hears comes a sound
//    card's buffer later, the same for every figure.
#include "LibraryOnDrive.h"
#include "PulseBench.h"
#include "SmokeRun.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using tunavox::Slot;
using namespace pulsebench;

constexpr double kFramesPerSecond = 75;

double Seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

// Each repetition plays from the disc's start and measures six seconds after
// the first half second, the player's progress on the disc giving the
// seconds of audio (to a chunk, 0.2 s, either way).
void BM_PlayerCpuPerAudioSecond(benchmark::State& state) {
    std::string why;
    if (!Ready(why)) return state.SkipWithError(why.c_str());
    LibraryOnDrive library("pulse");
    if (!library.Problem().empty()) return state.SkipWithError(library.Problem().c_str());
    double cpu = 0;
    double driveCpu = 0;
    double audio = 0;
    ThreadSwitches switches;
    for (auto _ : state) {
        if (library.Door().Call<Slot::CDPlay>(1, 1, library.Drive()) != 0) return state.SkipWithError("CDPlay failed");
        std::this_thread::sleep_for(500ms);
        const auto from = library.Position();
        const auto driveBefore = LibraryOnDrive::DriveCpuTime();
        const double before = CpuSeconds(RUSAGE_SELF);
        const ThreadSwitches switchesBefore = SwitchesPerThread();
        std::this_thread::sleep_for(6s);
        cpu += CpuSeconds(RUSAGE_SELF) - before;
        for (const auto& [name, count] : Difference(SwitchesPerThread(), switchesBefore)) switches[name] += count;
        const auto driveAfter = LibraryOnDrive::DriveCpuTime();
        const auto to = library.Position();
        if (!from || !to) return state.SkipWithError("CDTitleTime failed");
        if (!driveBefore || !driveAfter) return state.SkipWithError("the drive's unit has no thread to measure");
        if (library.Door().Call<Slot::CDActive>(library.Drive()) != 1)
            return state.SkipWithError("the player stopped playing");
        if (*to <= *from) return state.SkipWithError("the player made no progress");
        driveCpu += Seconds(*driveAfter - *driveBefore);
        audio += (*to - *from) / kFramesPerSecond;
    }
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter(1000 * cpu / audio);
    state.counters["drive_cpu_ms_per_audio_s"] = benchmark::Counter(1000 * driveCpu / audio);
    state.counters["drive_share"] = benchmark::Counter(driveCpu / cpu);
    state.counters["audio_s"] = benchmark::Counter(audio);
    ReportSwitches(state, switches, audio);
}
BENCHMARK(BM_PlayerCpuPerAudioSecond)
    ->Iterations(1)
    ->Repetitions(SmokeOr(5))
    ->DisplayAggregatesOnly()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arms the probe, calls CDPlay and records the time until the monitor hears
// the disc; the reason when it could not.
std::optional<std::string> TimeFirstSound(benchmark::State& state, MonitorProbe& probe, LibraryOnDrive& library) {
    probe.Arm();
    const auto sent = Clock::now();
    if (library.Door().Call<Slot::CDPlay>(1, 1, library.Drive()) != 0) return "CDPlay failed";
    const auto heard = probe.WaitForSound(5s);
    if (!heard) return "the monitor heard nothing";
    state.SetIterationTime(std::chrono::duration<double>(*heard - sent).count());
    return std::nullopt;
}

// Each iteration loads the library afresh, so CDPlay starts a new player.
void BM_CDPlayToFirstSampleNewPlayer(benchmark::State& state) {
    std::string why;
    if (!Ready(why)) return state.SkipWithError(why.c_str());
    MonitorProbe probe;
    if (!probe.Start(Server().Monitor(), why)) return state.SkipWithError(why.c_str());
    for (auto _ : state) {
        LibraryOnDrive library("pulse");
        if (!library.Problem().empty()) return state.SkipWithError(library.Problem().c_str());
        std::this_thread::sleep_for(500ms);  // let the sink fall silent
        if (const auto failed = TimeFirstSound(state, probe, library)) return state.SkipWithError(failed->c_str());
    }
}
BENCHMARK(BM_CDPlayToFirstSampleNewPlayer)->Iterations(SmokeOr(5))->UseManualTime()->Unit(benchmark::kMillisecond);

// Between two, a PLAY of an empty range makes the player idle without
// ending it, and its last chunk plays out.
void BM_CDPlayToFirstSampleIdlePlayer(benchmark::State& state) {
    std::string why;
    if (!Ready(why)) return state.SkipWithError(why.c_str());
    LibraryOnDrive library("pulse");
    if (!library.Problem().empty()) return state.SkipWithError(library.Problem().c_str());
    if (!library.StartIdlePlayer()) return state.SkipWithError("the player did not start or did not stop");
    if (!LibraryOnDrive::PlayerLives()) return state.SkipWithError("no player lives before the measurement");
    MonitorProbe probe;
    if (!probe.Start(Server().Monitor(), why)) return state.SkipWithError(why.c_str());
    const ULONG first = library.FirstFrame();
    for (auto _ : state) {
        if (library.Door().Call<Slot::CDPlayAddr>(first, first, library.Drive()) != 0)
            return state.SkipWithError("CDPlayAddr of an empty range failed");
        std::this_thread::sleep_for(500ms);  // let the sink fall silent
        if (const auto failed = TimeFirstSound(state, probe, library)) return state.SkipWithError(failed->c_str());
    }
}
BENCHMARK(BM_CDPlayToFirstSampleIdlePlayer)->Iterations(SmokeOr(5))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
