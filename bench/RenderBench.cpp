// How fast `tunavox render` turns a disc image into a WAV file through the
// library (the player's READ CD, conversion and the WAV back-end in fast
// mode), beside two baselines from the same run: `cd-paranoia -Z` ripping
// the same track of the same image, and `cat` of the image's bytes. Each
// figure is also given as a multiple of real time.
#include "tools/discmaker/DiscMaker.h"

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

class BenchDisc {
public:
    static const BenchDisc& Get() {
        static BenchDisc disc;
        return disc;
    }
    std::string Sheet() const { return (folder_ / "bench.cue").string(); }
    std::string Bin() const { return (folder_ / "bench.bin").string(); }
    std::string Output() const { return (folder_ / "out.wav").string(); }

private:
    BenchDisc() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-render-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        discmaker::DiscRecipe recipe;
        recipe.tracks.resize(1);
        recipe.tracks[0].frames = kTrackFrames;
        discmaker::MakeDisc(recipe, folder_ / "bench.cue");
    }
    ~BenchDisc() { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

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
    const BenchDisc& disc = BenchDisc::Get();
    (void)disc;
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
    const BenchDisc& disc = BenchDisc::Get();
    Measure(state, {TUNAVOX_TOOL_PATH, "render", "--image", disc.Sheet(), "--output", disc.Output()});
}

void CdParanoiaRip(benchmark::State& state) {
    const BenchDisc& disc = BenchDisc::Get();
    Measure(state, {"cd-paranoia", "-q", "-d", disc.Sheet(), "-Z", "-w", "1", disc.Output()});
}

void CatImage(benchmark::State& state) {
    const BenchDisc& disc = BenchDisc::Get();
    Measure(state, {"sh", "-c", "cat '" + disc.Bin() + "' > /dev/null"});
}

BENCHMARK(TunavoxRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CdParanoiaRip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CatImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
