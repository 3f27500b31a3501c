// How fast `tunavox render` turns a disc image into a WAV file through the
// library (the player's READ CD, conversion and the WAV back-end in fast
// mode), beside two baselines from the same run: `cd-paranoia -Z` ripping
// the same track of the same image, and `cat` of the image's bytes, on a
// track of 2 and of 20 minutes. Each figure is the median of its runs, and
// is also given as a multiple of real time. Beside the time, each run counts
// the program's voluntary context switches (all its threads): how often one
// of its threads slept waiting for another or for the disk, each a wake-up
// that a busy machine may answer late.
//
// Render into FLAC (level 5, the encoder on a thread of its own beside the
// player) is measured beside `flac -5` encoding the WAV file that render
// writes, in the same run: the goal is a FLAC render no slower than flac
// alone, though it reads the disc as well. Their start-up alone, `tunavox
// --version` beside `flac --version`, shows what of a short render's figure
// is the program's loading.
#include "BenchDisc.h"
#include "SmokeRun.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::uint32_t kFramesPerMinute = 60 * 75;  // 10.6 MB
constexpr int kRepetitions = 7;                      // the report gives their median

// The disc of a track of so many minutes, made once per run, and the file
// each run writes.
const BenchDisc& RenderDisc(std::int64_t minutes) {
    static std::map<std::int64_t, std::unique_ptr<BenchDisc>> discs;
    std::unique_ptr<BenchDisc>& disc = discs[minutes];
    if (!disc) disc = std::make_unique<BenchDisc>(std::uint32_t(minutes) * kFramesPerMinute);
    return *disc;
}

std::string Output(const BenchDisc& disc) { return (disc.Folder() / "out.wav").string(); }

struct RunResult {
    int status = -1;  // the wait status
    rusage usage{};   // of the program and its threads
};

// Runs a program with its output thrown away.
RunResult Run(std::vector<std::string> command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (std::string& argument : command) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    RunResult result;
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0)
        wait4(child, &result.status, 0, &result.usage);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// Runs the command once an iteration, counting its voluntary switches;
// false, with the error reported, when a run failed.
bool RunEach(benchmark::State& state, const std::vector<std::string>& command) {
    double voluntarySwitches = 0;
    for (auto _ : state) {
        const RunResult run = Run(command);
        if (run.status != 0) {
            state.SkipWithError((command[0] + " failed with wait status " + std::to_string(run.status)).c_str());
            return false;
        }
        voluntarySwitches += double(run.usage.ru_nvcsw);
    }
    state.counters["voluntary_switches"] = benchmark::Counter(voluntarySwitches, benchmark::Counter::kAvgIterations);
    return true;
}

void Measure(benchmark::State& state, const std::vector<std::string>& command) {
    if (!RunEach(state, command)) return;
    const std::int64_t frames = state.range(0) * kFramesPerMinute;
    state.counters["x_real_time"] =
        benchmark::Counter(double(frames) / 75.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * frames * 2352);
}

void TunavoxRender(benchmark::State& state) {
    const BenchDisc& disc = RenderDisc(state.range(0));
    Measure(state, {TUNAVOX_TOOL_PATH, "render", "--image", disc.Sheet(), "--output", Output(disc)});
}

std::string FlacOutput(const BenchDisc& disc) { return (disc.Folder() / "out.flac").string(); }

void TunavoxRenderFlac(benchmark::State& state) {
    const BenchDisc& disc = RenderDisc(state.range(0));
    Measure(state, {TUNAVOX_TOOL_PATH, "render", "--image", disc.Sheet(), "--output", FlacOutput(disc), "--overwrite"});
}

// The same with all of render's checks on the stream: the read offset
// applied (+6, the most common drive's) before the AccurateRip v1/v2 and
// CRC-32 checksums of each track, as a checked rip computes them. The
// AccurateRip server is not asked: that is the network's time, not render's.
void TunavoxRenderFlacChecked(benchmark::State& state) {
    const BenchDisc& disc = RenderDisc(state.range(0));
    Measure(state, {TUNAVOX_TOOL_PATH, "render", "--image", disc.Sheet(), "--output", FlacOutput(disc), "--overwrite",
                    "--offset", "6"});
}

// The WAV file is rendered once, before the clock runs.
void FlacEncodeWav(benchmark::State& state) {
    const BenchDisc& disc = RenderDisc(state.range(0));
    if (Run({TUNAVOX_TOOL_PATH, "render", "--image", disc.Sheet(), "--output", Output(disc)}).status != 0) {
        state.SkipWithError("tunavox render into WAV failed");
        return;
    }
    Measure(state, {"flac", "-s", "-f", "-5", "-o", FlacOutput(disc), Output(disc)});
}

void CdParanoiaRip(benchmark::State& state) {
    const BenchDisc& disc = RenderDisc(state.range(0));
    Measure(state, {"cd-paranoia", "-q", "-d", disc.Sheet(), "-Z", "-w", "1", Output(disc)});
}

void CatImage(benchmark::State& state) {
    const BenchDisc& disc = RenderDisc(state.range(0));
    Measure(state, {"sh", "-c", "cat '" + disc.Bin().string() + "' > /dev/null"});
}

// Each a track of 2 and of 20 minutes, one run per repetition.
void RenderSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("minutes")->Arg(2)->Arg(20);
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(SmokeOr(kRepetitions));
}

// Start-up alone: loading the program and its libraries and making its
// commands, beside flac's, which a short FLAC render is compared with.
void StartUp(benchmark::State& state, const std::vector<std::string>& command) { RunEach(state, command); }

BENCHMARK_CAPTURE(StartUp, TunavoxVersion, std::vector<std::string>{TUNAVOX_TOOL_PATH, "--version"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(SmokeOr(20))
    ->Repetitions(SmokeOr(kRepetitions));
BENCHMARK_CAPTURE(StartUp, FlacVersion, std::vector<std::string>{"flac", "--version"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(SmokeOr(20))
    ->Repetitions(SmokeOr(kRepetitions));

BENCHMARK(TunavoxRender)->Apply(RenderSizes);
BENCHMARK(TunavoxRenderFlac)->Apply(RenderSizes);
BENCHMARK(TunavoxRenderFlacChecked)->Apply(RenderSizes);
BENCHMARK(FlacEncodeWav)->Apply(RenderSizes);
BENCHMARK(CdParanoiaRip)->Apply(RenderSizes);
BENCHMARK(CatImage)->Apply(RenderSizes);

}  // namespace
