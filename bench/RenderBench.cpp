// How fast `tunavox render` turns a disc image into a WAV file through the
// library (the player's READ CD, conversion and the WAV back-end in fast
// mode), beside two baselines from the same run: `cd-paranoia -Z` ripping
// the same track of the same image, and `cat` of the image's bytes. Each
// figure is also given as a multiple of real time.
#include "BenchDisc.h"
#include "SmokeRun.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::uint32_t kTrackFrames = 2 * 60 * 75;  // two minutes, 21 MB

// The disc rendered, and the file each run writes.
const BenchDisc& RenderDisc() {
    static BenchDisc disc(kTrackFrames);
    return disc;
}

std::string Output() { return (RenderDisc().Folder() / "out.wav").string(); }

// Runs a program with its output thrown away; its wait status.
int Run(std::vector<std::string> command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (std::string& argument : command) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void Measure(benchmark::State& state, const std::vector<std::string>& command) {
    for (auto _ : state) {
        if (const int status = Run(command); status != 0) {
            state.SkipWithError((command[0] + " failed with wait status " + std::to_string(status)).c_str());
            return;
        }
    }
    const double audioSeconds = kTrackFrames / 75.0;
    state.counters["x_real_time"] =
        benchmark::Counter(audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kTrackFrames * 2352);
}

void TunavoxRender(benchmark::State& state) {
    Measure(state, {TUNAVOX_TOOL_PATH, "render", "--image", RenderDisc().Sheet(), "--output", Output()});
}

void CdParanoiaRip(benchmark::State& state) {
    Measure(state, {"cd-paranoia", "-q", "-d", RenderDisc().Sheet(), "-Z", "-w", "1", Output()});
}

void CatImage(benchmark::State& state) {
    Measure(state, {"sh", "-c", "cat '" + RenderDisc().Bin().string() + "' > /dev/null"});
}

BENCHMARK(TunavoxRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(SmokeOr(5));
BENCHMARK(CdParanoiaRip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(SmokeOr(5));
BENCHMARK(CatImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(SmokeOr(5));

}  // namespace
