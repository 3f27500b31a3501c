// What a rip's checksums cost on the player's task: AccurateRip v1/v2 and
// both CRC-32s over a two-minute track, fed in the pieces the player hands
// over (15 and 30 sectors), beside memcpy of the same bytes and zlib's
// CRC-32 alone; and render's own stream path (the track splitter and the WAV
// file) with the checksums beside the same path without them, all in the
// same run. x_real_time says how many times faster than the audio plays each
// one goes; render reads at most a few dozen times.
#include "tools/tunavox/ChecksumConsumer.h"
#include "tools/tunavox/TrackChecksums.h"
#include "tools/tunavox/TrackSplitter.h"
#include "tools/tunavox/WavRangeFile.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kFramesPerSector = 588;
constexpr std::size_t kTrackFrames = 2 * 60 * 75 * kFramesPerSector;

const std::vector<std::int16_t>& Track() {
    static const std::vector<std::int16_t> samples = [] {
        std::vector<std::int16_t> made(2 * kTrackFrames);
        std::uint32_t state = 1;
        for (std::int16_t& sample : made) {
            state = state * 1664525u + 1013904223u;
            // Some zero samples, as quiet passages have.
            sample = (state >> 28) == 0 ? 0 : std::int16_t(state >> 16);
        }
        return made;
    }();
    return samples;
}

void Report(benchmark::State& state) {
    const double seconds = double(kTrackFrames) / 44100.0;
    state.counters["x_real_time"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kTrackFrames) * 4);
}

// Calls `work` on each piece of the track, as the player hands them over.
template <typename Work> void InPieces(std::size_t sectors, Work&& work) {
    const auto& track = Track();
    const std::size_t piece = 2 * sectors * kFramesPerSector;
    for (std::size_t at = 0; at < track.size(); at += piece)
        work(std::span(track).subspan(at, std::min(piece, track.size() - at)));
}

void TrackChecksumsOfTrack(benchmark::State& state) {
    for (auto _ : state) {
        // The middle of a disc and the first track: with and without a window.
        tunavox::tool::TrackChecksummer sums({std::uint32_t(state.range(1)), 10}, kTrackFrames);
        InPieces(std::size_t(state.range(0)), [&sums](std::span<const std::int16_t> piece) { sums.Add(piece); });
        benchmark::DoNotOptimize(sums.Result());
    }
    Report(state);
}

void AccurateRipOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t low = 0, high = 0, first = 1;
        InPieces(std::size_t(state.range(0)), [&](std::span<const std::int16_t> piece) {
            tunavox::tool::AccurateRipSum(piece, first, low, high);
            first += std::uint32_t(piece.size() / 2);
        });
        benchmark::DoNotOptimize(low + high);
    }
    Report(state);
}

void ZlibCrc32Only(benchmark::State& state) {
    for (auto _ : state) {
        uLong crc = crc32(0, nullptr, 0);
        InPieces(std::size_t(state.range(0)), [&crc](std::span<const std::int16_t> piece) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(piece.size_bytes()));
        });
        benchmark::DoNotOptimize(crc);
    }
    Report(state);
}

void MemcpyOfTrack(benchmark::State& state) {
    std::vector<std::int16_t> copy(2 * 30 * kFramesPerSector);
    for (auto _ : state) {
        InPieces(std::size_t(state.range(0)), [&copy](std::span<const std::int16_t> piece) {
            std::memcpy(copy.data(), piece.data(), piece.size_bytes());
            benchmark::ClobberMemory();
        });
    }
    Report(state);
}

// The render's stream path over the track as one of ten on a disc: the
// splitter hands each piece to the WAV file, and with range(1) to the
// checksums too.
void RenderStreamPath(benchmark::State& state) {
    using namespace tunavox::tool;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tunavox-bench-" + std::to_string(getpid()) + ".wav")).string();
    const std::uint32_t sectors = std::uint32_t(kTrackFrames / kFramesPerSector);
    const RenderTrack track{.number = 5, .frames = sectors, .audioIndex = 5, .audioCount = 10};
    for (auto _ : state) {
        WavRangeFile file(path, sectors);
        if (const auto why = file.Open()) {
            state.SkipWithError(why->c_str());
            return;
        }
        ChecksumConsumer checksums;
        std::vector<TrackConsumer*> consumers{&file};
        if (state.range(1) != 0) consumers.push_back(&checksums);
        TrackSplitter splitter({track}, consumers);
        InPieces(std::size_t(state.range(0)),
                 [&splitter](std::span<const std::int16_t> piece) { splitter.Samples(piece); });
        splitter.Finish();
    }
    std::filesystem::remove(path);
    Report(state);
}

BENCHMARK(RenderStreamPath)
    ->ArgNames({"sectors", "checksums"})
    ->ArgsProduct({{15}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TrackChecksumsOfTrack)
    ->ArgNames({"sectors", "track"})
    ->ArgsProduct({{15, 30}, {1, 5}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AccurateRipOnly)->ArgName("sectors")->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCrc32Only)->ArgName("sectors")->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyOfTrack)->ArgName("sectors")->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
