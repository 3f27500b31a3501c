// ahi.device through a real PulseAudio server (started by the benchmark
// itself, as the tests do):
//  - CPU time (user + system) per second of audio: ahi.device alone (a stream
//    into the server, no drive, no player), beside paplay playing the same
//    PCM to the same server. Both are measured alike, in their steady state:
//    a short and a long play each repetition, and only the difference
//    counts, so neither the opening of a stream nor paplay's start-up
//    dilutes the figure. Five repetitions give the spread (mean, stddev, cv).
//  - the time from SendIO to the first sample arriving at the sink's monitor,
//    beside a plain libpulse stream writing the same sample.
#include "PulseBench.h"
#include "SmokeRun.h"
#include "devices/audio/ChildProcess.h"
#include "devices/audio/IndexedSignal.h"
#include "devices/audio/PlayerWrite.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/exec/Io.h"
#include "system/exec/Ports.h"

#include <benchmark/benchmark.h>
#include <pulse/simple.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace pulsebench;
using tunavox::test::IndexedFrames;

constexpr std::uint64_t kChunkFrames = 8820;
constexpr std::uint64_t kFrameRate = 44100;
// The plays of each repetition; the figure is over the seconds between.
constexpr std::uint64_t kShortSeconds = 1;
constexpr std::uint64_t kLongSeconds = 4;
constexpr int kCpuRepetitions = 5;

IORequest* Io(AHIRequest* request) { return reinterpret_cast<IORequest*>(request); }

class Setup {
public:
    static Setup& Instance() {
        static Setup setup;
        return setup;
    }

    bool Ready() const { return ready_; }
    const std::string& Problem() const { return problem_; }
    tunavox::test::PulseTestServer& Server() { return server_; }

    // Plays the frames as a player does: 0.2 s chunks, each linked to the
    // one before, waiting for the older after queueing the newer. The
    // reason when a write failed.
    std::optional<std::string> Play(std::vector<std::byte>& frames) {
        AHIRequest* pending = nullptr;
        const std::size_t chunkBytes = kChunkFrames * 4;
        BYTE failed = 0;
        for (std::size_t offset = 0, turn = 0; offset < frames.size(); offset += chunkBytes, turn ^= 1) {
            AHIRequest* current = requests_[turn];
            tunavox::test::FillPlayerWrite(*current, frames.data() + offset,
                                           std::min(chunkBytes, frames.size() - offset), pending);
            exec::SendIO(Io(current));
            if (pending && !failed) failed = exec::WaitIO(Io(pending));
            pending = current;
            if (failed) break;
        }
        if (pending) {
            const BYTE last = exec::WaitIO(Io(pending));
            if (!failed) failed = last;
        }
        if (failed) return "ahi.device write failed with io_Error " + std::to_string(int(failed));
        return std::nullopt;
    }

    AHIRequest& Request() { return *requests_[0]; }

private:
    Setup() {
        if (!server_.Start(problem_)) return;
        audio::AudioSinkFactory::SetOverride("pulse");
        audio::SystemAhiDevice();
        port_ = exec::CreateMsgPort();
        for (auto& request : requests_) {
            request = reinterpret_cast<AHIRequest*>(exec::CreateIORequest(port_, sizeof(AHIRequest)));
            if (!request) {
                problem_ = "no memory for the ahi.device requests";
                return;
            }
        }
        if (exec::OpenDevice(audio::AhiDevice::kName, 0, Io(requests_[0]), 0) != 0) {
            problem_ = audio::SystemAhiDevice().LastOpenFailure();
            return;
        }
        *requests_[1] = *requests_[0];
        ready_ = true;
    }
    // The opening ends before the server, which it would report as lost.
    ~Setup() {
        if (ready_) exec::CloseDevice(Io(requests_[0]));
    }

    tunavox::test::PulseTestServer server_;
    MsgPort* port_ = nullptr;
    std::array<AHIRequest*, 2> requests_{};
    bool ready_ = false;
    std::string problem_;
};

void ReportCpu(benchmark::State& state, double cpuSeconds, double audioSeconds) {
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter(1000 * cpuSeconds / audioSeconds);
}

// The same audio for both: frame-indexed PCM of the given length.
std::vector<std::byte> Audio(std::uint64_t seconds) { return IndexedFrames(0, seconds * kFrameRate); }

void BM_AhiDeviceCpuPerAudioSecond(benchmark::State& state) {
    auto& setup = Setup::Instance();
    if (!setup.Ready()) return state.SkipWithError(setup.Problem().c_str());
    auto shortAudio = Audio(kShortSeconds);
    auto longAudio = Audio(kLongSeconds);
    double steadyCpu = 0;
    ThreadSwitches steadySwitches;
    for (auto _ : state) {
        const double start = CpuSeconds(RUSAGE_SELF);
        const ThreadSwitches startSwitches = SwitchesPerThread();
        if (const auto failed = setup.Play(shortAudio)) return state.SkipWithError(failed->c_str());
        const double between = CpuSeconds(RUSAGE_SELF);
        const ThreadSwitches betweenSwitches = SwitchesPerThread();
        if (const auto failed = setup.Play(longAudio)) return state.SkipWithError(failed->c_str());
        steadyCpu += (CpuSeconds(RUSAGE_SELF) - between) - (between - start);
        const ThreadSwitches longSwitches = Difference(SwitchesPerThread(), betweenSwitches);
        for (const auto& [name, count] : Difference(longSwitches, Difference(betweenSwitches, startSwitches))) {
            steadySwitches[name] += count;
        }
    }
    const double audioSeconds = double(kLongSeconds - kShortSeconds) * double(state.iterations());
    ReportCpu(state, steadyCpu, audioSeconds);
    ReportSwitches(state, steadySwitches, audioSeconds);
}
BENCHMARK(BM_AhiDeviceCpuPerAudioSecond)
    ->Iterations(1)
    ->Repetitions(SmokeOr(kCpuRepetitions))
    ->DisplayAggregatesOnly()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// paplay's CPU for one run over the file; nullopt (and why) when it failed.
// Its context switches, all threads together, go to `switches`.
std::optional<double> PaplayCpuSeconds(Setup& setup, const std::string& path, std::uint64_t& switches,
                                       std::string& why) {
    tunavox::test::ChildProcess paplay;
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const std::uint64_t switchesBefore = ChildSwitches();
    if (!paplay.Start({"paplay", "--raw", "--format=s16ne", "--rate=44100", "--channels=2", path},
                      setup.Server().ClientEnvironment(), tunavox::test::OutputTo::File("/dev/null"),
                      tunavox::test::OutputTo::File("/dev/null"), why)) {
        return std::nullopt;
    }
    int status = 0;
    if (!paplay.WaitForExit(60s, status)) {
        why = "paplay did not end within a minute";
        return std::nullopt;
    }
    if (status != 0) {
        why = "paplay exited with status " + std::to_string(status);
        return std::nullopt;
    }
    switches = ChildSwitches() - switchesBefore;
    return CpuSeconds(RUSAGE_CHILDREN) - before;
}

// The audio in a raw file for paplay; empty (and why) when it cannot be written.
std::string WriteRawAudio(Setup& setup, const std::string& name, std::uint64_t seconds, std::string& why) {
    const std::string path = setup.Server().Folder() + "/" + name;
    const auto frames = Audio(seconds);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size()));
    file.close();
    if (!file) {
        why = "cannot write " + path;
        return {};
    }
    return path;
}

// The baseline; the short run's own CPU, less its share of the steady
// state, is paplay's start-up, reported apart as paplay_startup_cpu_ms.
void BM_PaplayCpuPerAudioSecond(benchmark::State& state) {
    auto& setup = Setup::Instance();
    if (!setup.Ready()) return state.SkipWithError(setup.Problem().c_str());
    std::string why;
    const std::string shortPath = WriteRawAudio(setup, "bench-short.raw", kShortSeconds, why);
    const std::string longPath = shortPath.empty() ? "" : WriteRawAudio(setup, "bench-long.raw", kLongSeconds, why);
    if (longPath.empty()) return state.SkipWithError(why.c_str());
    double steadyCpu = 0;
    double startupCpu = 0;
    std::int64_t steadySwitches = 0;
    for (auto _ : state) {
        std::uint64_t shortSwitches = 0;
        std::uint64_t longSwitches = 0;
        const auto shortRun = PaplayCpuSeconds(setup, shortPath, shortSwitches, why);
        const auto longRun = shortRun ? PaplayCpuSeconds(setup, longPath, longSwitches, why) : std::nullopt;
        if (!longRun) return state.SkipWithError(why.c_str());
        const double steady = *longRun - *shortRun;
        steadyCpu += steady;
        steadySwitches += std::int64_t(longSwitches) - std::int64_t(shortSwitches);
        startupCpu += *shortRun - steady * kShortSeconds / (kLongSeconds - kShortSeconds);
    }
    const auto iterations = double(state.iterations());
    ReportCpu(state, steadyCpu, double(kLongSeconds - kShortSeconds) * iterations);
    state.counters["wakeups_per_audio_s"] =
        benchmark::Counter(double(steadySwitches) / (double(kLongSeconds - kShortSeconds) * iterations));
    state.counters["paplay_startup_cpu_ms"] = benchmark::Counter(1000 * startupCpu / iterations);
}
BENCHMARK(BM_PaplayCpuPerAudioSecond)
    ->Iterations(1)
    ->Repetitions(SmokeOr(kCpuRepetitions))
    ->DisplayAggregatesOnly()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One 10 ms burst after silence; the time until the monitor has it. The
// sender gives the reason when it could not send.
template <class Send> void MeasureFirstSound(benchmark::State& state, Send send) {
    auto& setup = Setup::Instance();
    if (!setup.Ready()) return state.SkipWithError(setup.Problem().c_str());
    MonitorProbe probe;
    std::string why;
    if (!probe.Start(setup.Server().Monitor(), why)) return state.SkipWithError(why.c_str());
    auto burst = IndexedFrames(0, 441);
    for (auto _ : state) {
        std::this_thread::sleep_for(100ms);  // let the sink fall silent
        probe.Arm();
        const auto sent = Clock::now();
        if (const auto failed = send(burst)) return state.SkipWithError(failed->c_str());
        const auto heard = probe.WaitForSound(5s);
        if (!heard) return state.SkipWithError("the monitor heard nothing");
        state.SetIterationTime(std::chrono::duration<double>(*heard - sent).count());
    }
}

void BM_SendIOToFirstSampleAtServer(benchmark::State& state) {
    MeasureFirstSound(state, [](std::vector<std::byte>& burst) -> std::optional<std::string> {
        auto& setup = Setup::Instance();
        tunavox::test::FillPlayerWrite(setup.Request(), burst.data(), burst.size(), nullptr);
        exec::SendIO(Io(&setup.Request()));
        if (const BYTE error = exec::WaitIO(Io(&setup.Request())))
            return "ahi.device write failed with io_Error " + std::to_string(int(error));
        return std::nullopt;
    });
}
BENCHMARK(BM_SendIOToFirstSampleAtServer)->Iterations(SmokeOr(10))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainPulseWriteToFirstSampleAtServer(benchmark::State& state) {
    static pa_simple* simple = [] {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, 44100, 2};
        pa_buffer_attr attributes{std::uint32_t(-1), 44100, 4, std::uint32_t(-1), std::uint32_t(-1)};
        return pa_simple_new(nullptr, "tunavox-bench", PA_STREAM_PLAYBACK, nullptr, "baseline", &spec, nullptr,
                             &attributes, nullptr);
    }();
    if (!simple) return state.SkipWithError("no plain libpulse stream");
    MeasureFirstSound(state, [](std::vector<std::byte>& burst) -> std::optional<std::string> {
        int error = 0;
        if (pa_simple_write(simple, burst.data(), burst.size(), &error) < 0)
            return std::string("pa_simple_write failed: ") + pa_strerror(error);
        return std::nullopt;
    });
}
BENCHMARK(BM_PlainPulseWriteToFirstSampleAtServer)
    ->Iterations(SmokeOr(10))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace pulsebench {

bool Ready(std::string& why) {
    why = Setup::Instance().Problem();
    return Setup::Instance().Ready();
}

tunavox::test::PulseTestServer& Server() { return Setup::Instance().Server(); }

ThreadSwitches SwitchesPerThread() {
    ThreadSwitches switches;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(0, colon);
            if (key == "voluntary_ctxt_switches") switches[name] += std::stoull(line.substr(colon + 1));
            if (key == "nonvoluntary_ctxt_switches") switches[kPreempted] += std::stoull(line.substr(colon + 1));
        }
    }
    return switches;
}

ThreadSwitches Difference(const ThreadSwitches& after, const ThreadSwitches& before) {
    ThreadSwitches difference;
    for (const auto& [name, count] : after) {
        const auto earlier = before.find(name);
        const std::uint64_t base = earlier == before.end() ? 0 : earlier->second;
        difference[name] = count > base ? count - base : 0;
    }
    return difference;
}

std::uint64_t ChildSwitches() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return std::uint64_t(usage.ru_nvcsw);
}

void ReportSwitches(benchmark::State& state, const ThreadSwitches& steady, double audioSeconds) {
    double total = 0;
    for (const auto& [name, count] : steady) {
        if (name == kPreempted) {
            state.counters["preemptions_per_audio_s"] = benchmark::Counter(double(count) / audioSeconds);
            continue;
        }
        if (count == 0) continue;
        total += double(count);
        state.counters["wakeups_" + name + "_per_audio_s"] = benchmark::Counter(double(count) / audioSeconds);
    }
    state.counters["wakeups_per_audio_s"] = benchmark::Counter(total / audioSeconds);
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace pulsebench
