// ahi.device through a real PulseAudio server (started by the benchmark
// itself, as the tests do):
//  - CPU time (user + system) that the device spends per second of audio it
//    plays, beside paplay playing the same PCM to the same server (its
//    steady state, without the process start-up);
//  - the time from SendIO to the first sample arriving at the sink's monitor,
//    beside a plain libpulse stream writing the same sample.
#include "PulseBench.h"
#include "devices/audio/ChildProcess.h"
#include "devices/audio/IndexedSignal.h"
#include "devices/audio/PlayerWrite.h"
#include "system/devices/audio/AhiDevice.h"
#include "system/exec/Io.h"
#include "system/exec/Ports.h"

#include <benchmark/benchmark.h>
#include <pulse/simple.h>

#include <array>
#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace pulsebench;
using tunavox::test::IndexedFrames;

constexpr std::uint64_t kChunkFrames = 8820;
constexpr std::uint64_t kSecondsPlayed = 3;
constexpr std::uint64_t kFrameRate = 44100;

IORequest* Io(AHIRequest* request) { return reinterpret_cast<IORequest*>(request); }

// The server, and one opening of the system's ahi.device on it, shared by
// all benchmarks of the run.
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
    // one before, waiting for the older after queueing the newer.
    void Play(std::vector<std::byte>& frames) {
        AHIRequest* pending = nullptr;
        const std::size_t chunkBytes = kChunkFrames * 4;
        for (std::size_t offset = 0, turn = 0; offset < frames.size(); offset += chunkBytes, turn ^= 1) {
            AHIRequest* current = requests_[turn];
            tunavox::test::FillPlayerWrite(*current, frames.data() + offset,
                                           std::min(chunkBytes, frames.size() - offset), pending);
            exec::SendIO(Io(current));
            if (pending) exec::WaitIO(Io(pending));
            pending = current;
        }
        if (pending) exec::WaitIO(Io(pending));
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

void BM_AhiDeviceCpuPerAudioSecond(benchmark::State& state) {
    auto& setup = Setup::Instance();
    if (!setup.Ready()) return state.SkipWithError(setup.Problem().c_str());
    auto frames = IndexedFrames(0, kSecondsPlayed * kFrameRate);
    double cpu = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_SELF);
        setup.Play(frames);
        cpu += CpuSeconds(RUSAGE_SELF) - before;
    }
    ReportCpu(state, cpu, double(kSecondsPlayed * state.iterations()));
}
BENCHMARK(BM_AhiDeviceCpuPerAudioSecond)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// paplay's CPU for one run over the file; nullopt (and why) when it failed.
std::optional<double> PaplayCpuSeconds(Setup& setup, const std::string& path, std::string& why) {
    tunavox::test::ChildProcess paplay;
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    if (!paplay.Start({"paplay", "--raw", "--format=s16ne", "--rate=44100", "--channels=2", path},
                      setup.Server().ClientEnvironment(), tunavox::test::OutputTo::File("/dev/null"),
                      tunavox::test::OutputTo::File("/dev/null"), why)) {
        return std::nullopt;
    }
    int status = 0;
    if (!paplay.WaitForExit(60s, status) || status != 0) {
        why = "paplay failed";
        return std::nullopt;
    }
    return CpuSeconds(RUSAGE_CHILDREN) - before;
}

std::string WriteRawAudio(Setup& setup, const std::string& name, std::uint64_t seconds) {
    const std::string path = setup.Server().Folder() + "/" + name;
    const auto frames = IndexedFrames(0, seconds * kFrameRate);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size()));
    return path;
}

// paplay's steady state: a short and a long run each iteration, and only the
// difference counts, so the process start-up and connection (reported apart
// as paplay_startup_cpu_ms) do not dilute the figure.
void BM_PaplayCpuPerAudioSecond(benchmark::State& state) {
    constexpr std::uint64_t kShortSeconds = 1;
    constexpr std::uint64_t kLongSeconds = kShortSeconds + 2 * kSecondsPlayed;
    auto& setup = Setup::Instance();
    if (!setup.Ready()) return state.SkipWithError(setup.Problem().c_str());
    const std::string shortPath = WriteRawAudio(setup, "bench-short.raw", kShortSeconds);
    const std::string longPath = WriteRawAudio(setup, "bench-long.raw", kLongSeconds);
    double steadyCpu = 0;
    double startupCpu = 0;
    for (auto _ : state) {
        std::string why;
        const auto shortRun = PaplayCpuSeconds(setup, shortPath, why);
        const auto longRun = shortRun ? PaplayCpuSeconds(setup, longPath, why) : std::nullopt;
        if (!longRun) return state.SkipWithError(why.c_str());
        steadyCpu += *longRun - *shortRun;
        startupCpu += *shortRun - (*longRun - *shortRun) * kShortSeconds / (kLongSeconds - kShortSeconds);
    }
    const auto iterations = double(state.iterations());
    ReportCpu(state, steadyCpu, double(kLongSeconds - kShortSeconds) * iterations);
    state.counters["paplay_startup_cpu_ms"] = benchmark::Counter(1000 * startupCpu / iterations);
}
BENCHMARK(BM_PaplayCpuPerAudioSecond)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 10 ms burst after silence; the time until the monitor has it.
template <class Send> void MeasureFirstSound(benchmark::State& state, Send send) {
    auto& setup = Setup::Instance();
    if (!setup.Ready()) return state.SkipWithError(setup.Problem().c_str());
    MonitorProbe probe;
    probe.Start(setup.Server().Monitor());
    auto burst = IndexedFrames(0, 441);
    for (auto _ : state) {
        std::this_thread::sleep_for(100ms);  // let the sink fall silent
        probe.Arm();
        const auto sent = Clock::now();
        send(burst);
        const auto heard = probe.WaitForSound(5s);
        if (!heard) return state.SkipWithError("the monitor heard nothing");
        state.SetIterationTime(std::chrono::duration<double>(*heard - sent).count());
    }
}

void BM_SendIOToFirstSampleAtServer(benchmark::State& state) {
    MeasureFirstSound(state, [](std::vector<std::byte>& burst) {
        auto& setup = Setup::Instance();
        tunavox::test::FillPlayerWrite(setup.Request(), burst.data(), burst.size(), nullptr);
        exec::SendIO(Io(&setup.Request()));
        exec::WaitIO(Io(&setup.Request()));
    });
}
BENCHMARK(BM_SendIOToFirstSampleAtServer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainPulseWriteToFirstSampleAtServer(benchmark::State& state) {
    static pa_simple* simple = [] {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, 44100, 2};
        pa_buffer_attr attributes{std::uint32_t(-1), 44100, 4, std::uint32_t(-1), std::uint32_t(-1)};
        return pa_simple_new(nullptr, "tunavox-bench", PA_STREAM_PLAYBACK, nullptr, "baseline", &spec, nullptr,
                             &attributes, nullptr);
    }();
    if (!simple) return state.SkipWithError("no plain libpulse stream");
    MeasureFirstSound(
        state, [](std::vector<std::byte>& burst) { pa_simple_write(simple, burst.data(), burst.size(), nullptr); });
}
BENCHMARK(BM_PlainPulseWriteToFirstSampleAtServer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace pulsebench {

bool Ready(std::string& why) {
    why = Setup::Instance().Problem();
    return Setup::Instance().Ready();
}

tunavox::test::PulseTestServer& Server() { return Setup::Instance().Server(); }

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace pulsebench
