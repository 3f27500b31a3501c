// How soon a command to a playing player takes effect, through the doors of
// the build, on an image drive of three frame-tagged tracks, with ahi.device
// playing to its output "program": the chunk sink hands every chunk to the
// benchmark, which takes it as a sound card with room for one chunk would (it
// returns once the audio before the chunk has played at 44100 Hz), so the
// player streams in real time. For pause, resume, a volume change, the next
// track (CDPlay of another track) and a jump (CDPlayAddr elsewhere), each
// command comes at a random moment within a chunk, and the figures are:
//  - the iteration time: command sent -> the library call returns (taken);
//  - at_sink_ms: command sent -> the first chunk that shows the change reaches
//    the sink (pause: the last chunk it receives, or 0 when none came after);
//  - heard_ms: command sent -> that chunk starts playing (pause: the sound
//    stops);
// beside chunk_ms, the build's chunk duration, and block_read_ms, one read of
// the read-ahead's block (READ CD of the build's block) through the same
// drive in the same run. Figures are means over the iterations.
#include "BenchDisc.h"
#include "LibraryOnDrive.h"
#include "SmokeRun.h"
#include "devices/drive/DeviceRequest.h"
#include "frame/base/BuildProfile.h"
#include "system/devices/audio/AudioSinkFactory.h"
#include "system/devices/drive/DriveImage.h"
#include "tools/discmaker/FrameTag.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tunavox::Slot;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kTrackFrames = 30 * 75;
constexpr int kIterations = 8;
constexpr auto kBound = 5s;  // no change after this long: the benchmark fails
constexpr auto kChunk =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kProfile.writeChunkFrames / 75.0));

const BenchDisc& ThreeTracks() {
    static BenchDisc disc(std::vector<std::uint32_t>{kTrackFrames, kTrackFrames, kTrackFrames});
    return disc;
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct HeardChunk {
    Clock::time_point arrived;  // handed to the sink
    Clock::time_point starts;   // starts playing
    Clock::time_point ends;
    discmaker::StereoSample first;
};

// Installs itself as the consumer of ahi.device's output "program" and
// keeps when each chunk came and what its first sample was. The consumer
// runs on the player's task; the benchmark reads from its own.
class PacedChunkLog {
public:
    PacedChunkLog() {
        audio::AudioSinkFactory::SetChunkConsumer([this](std::span<const std::byte> samples, std::uint64_t frames) {
            Take(samples, frames);
            return std::optional<std::string>();
        });
    }
    ~PacedChunkLog() { audio::AudioSinkFactory::SetChunkConsumer(nullptr); }
    PacedChunkLog(const PacedChunkLog&) = delete;
    PacedChunkLog& operator=(const PacedChunkLog&) = delete;

    // The first chunk handed over after `since` whose first sample passes
    // the test, once it has come; none within kBound.
    std::optional<HeardChunk> WaitFor(Clock::time_point since,
                                      const std::function<bool(discmaker::StereoSample)>& changed) {
        std::unique_lock lock(mutex_);
        std::optional<HeardChunk> found;
        arrived_.wait_for(lock, kBound, [&] {
            const auto hit = std::find_if(chunks_.begin(), chunks_.end(), [&](const HeardChunk& chunk) {
                return chunk.arrived >= since && changed(chunk.first);
            });
            if (hit != chunks_.end()) found = *hit;
            return found.has_value();
        });
        return found;
    }
    // The last chunk handed over, if any.
    std::optional<HeardChunk> Last() {
        std::lock_guard lock(mutex_);
        if (chunks_.empty()) return std::nullopt;
        return chunks_.back();
    }

private:
    void Take(std::span<const std::byte> samples, std::uint64_t frames) {
        HeardChunk chunk{Clock::now(), {}, {}, {}};
        if (samples.size() >= sizeof chunk.first) std::memcpy(&chunk.first, samples.data(), sizeof chunk.first);
        {
            std::lock_guard lock(mutex_);
            // It plays once what was taken before has played, or now.
            chunk.starts = std::max(chunk.arrived, playedUntil_);
            chunk.ends = chunk.starts + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(double(frames) / 44100));
            playedUntil_ = chunk.ends;
            chunks_.push_back(chunk);
        }
        arrived_.notify_all();
        // A card with room for one chunk takes the next when this one starts.
        std::this_thread::sleep_until(chunk.starts);
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<HeardChunk> chunks_;
    Clock::time_point playedUntil_{};
};

std::optional<std::uint32_t> LbaOf(discmaker::StereoSample sample) {
    const auto position = discmaker::DecodeTagSample(sample);
    if (!position) return std::nullopt;
    return std::uint32_t(*position / discmaker::kSamplesPerFrame);
}

bool IsSilence(discmaker::StereoSample sample) { return sample.left == 0 && sample.right == 0; }

bool AnyChunk(discmaker::StereoSample) { return true; }

// The mean time of one READ CD of the build's read-ahead block, through a
// request of its own on the drive the library plays from; none when a read
// failed.
std::optional<Clock::duration> BlockReadTime(std::uint32_t firstLba) {
    drivetest::DeviceRequest request;
    if (request.Open(drive::DriveImage::kName, LibraryOnDrive::kUnit) != 0) return std::nullopt;
    const std::uint32_t frames = kProfile.readBlockFrames;
    std::vector<std::uint8_t> buffer(std::size_t(frames) * discmaker::kBytesPerFrame);
    constexpr int kReads = 8;
    const auto start = Clock::now();
    for (int i = 0; i < kReads; ++i) {
        const std::uint32_t lba = firstLba + std::uint32_t(i) * frames;
        if (request.Scsi({0xBE, 0x04, UBYTE(lba >> 24), UBYTE(lba >> 16), UBYTE(lba >> 8), UBYTE(lba),
                          UBYTE(frames >> 16), UBYTE(frames >> 8), UBYTE(frames), 0x10, 0, 0},
                         buffer) != 0) {
            return std::nullopt;
        }
    }
    return (Clock::now() - start) / kReads;
}

// One command's measurement: what brings the player into the state the
// command is sent in (untimed; false when it could not), what to send, and
// what shows it took effect.
struct Command {
    std::function<bool(LibraryOnDrive&, PacedChunkLog&)> prepare;
    std::function<LONG(LibraryOnDrive&, int iteration)> send;
    // The first sample of a chunk that shows the change; none for a pause,
    // which shows as the stream's end.
    std::function<bool(discmaker::StereoSample, int iteration)> changed;
};

struct Sums {
    double atSink = 0;
    double heard = 0;
};

// Waits until the stream has stopped: no chunk for two chunks' time.
std::optional<HeardChunk> StreamEnd(PacedChunkLog& log) {
    std::optional<HeardChunk> last = log.Last();
    for (auto waited = 0ms; waited < kBound; waited += 10ms) {
        std::this_thread::sleep_for(2 * kChunk);
        const auto now = log.Last();
        if (now && last && now->arrived == last->arrived) return now;
        last = now;
    }
    return std::nullopt;
}

void MeasureCommand(benchmark::State& state, const Command& command) {
    PacedChunkLog log;  // outlives the library, whose player writes to it
    LibraryOnDrive library("program", ThreeTracks().Sheet());
    if (!library.Problem().empty()) return state.SkipWithError(library.Problem().c_str());
    // The tests of the samples read positions from the disc's start.
    if (library.FirstFrame() != 0) return state.SkipWithError("the disc does not start at LBA 0");
    const auto blockRead = BlockReadTime(library.FirstFrame() + kTrackFrames);
    if (!blockRead) return state.SkipWithError("READ CD of a block failed");
    if (library.Door().Call<Slot::CDPlay>(1, 1, library.Drive()) != 0) return state.SkipWithError("CDPlay failed");
    if (!log.WaitFor(Clock::now() - 1h, AnyChunk)) return state.SkipWithError("nothing reached the sink");
    std::minstd_rand random(1);
    std::uniform_int_distribution<int> pause(0, int(Milliseconds(kChunk)));
    Sums sums;
    int iteration = 0;
    for (auto _ : state) {
        if (command.prepare && !command.prepare(library, log))
            return state.SkipWithError("the player did not come into the state the command is sent in");
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const auto sent = Clock::now();
        const LONG result = command.send(library, iteration);
        const auto taken = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(taken - sent).count());
        if (result != 0) return state.SkipWithError("the command failed");
        if (command.changed) {
            const auto chunk =
                log.WaitFor(sent, [&](discmaker::StereoSample sample) { return command.changed(sample, iteration); });
            if (!chunk) return state.SkipWithError("no change reached the sink");
            sums.atSink += Milliseconds(chunk->arrived - sent);
            sums.heard += Milliseconds(chunk->starts - sent);
        } else {
            const auto last = StreamEnd(log);
            if (!last) return state.SkipWithError("the stream did not stop");
            sums.atSink += last->arrived > sent ? Milliseconds(last->arrived - sent) : 0;
            sums.heard += std::max(0.0, Milliseconds(last->ends - sent));
        }
        ++iteration;
    }
    state.counters["at_sink_ms"] = benchmark::Counter(sums.atSink / iteration);
    state.counters["heard_ms"] = benchmark::Counter(sums.heard / iteration);
    state.counters["chunk_ms"] = benchmark::Counter(Milliseconds(kChunk));
    state.counters["block_read_ms"] = benchmark::Counter(Milliseconds(*blockRead));
}

void BM_LatencyOfPause(benchmark::State& state) {
    MeasureCommand(state, {[](LibraryOnDrive& library, PacedChunkLog& log) {
                               // Playing again, and sound has come since.
                               return library.Door().Call<Slot::CDResume>(0, library.Drive()) == 0 &&
                                      log.WaitFor(Clock::now(), AnyChunk).has_value();
                           },
                           [](LibraryOnDrive& library, int) {
                               return LONG(library.Door().Call<Slot::CDResume>(1, library.Drive()));
                           },
                           nullptr});
}

void BM_LatencyOfResume(benchmark::State& state) {
    MeasureCommand(
        state,
        {[](LibraryOnDrive& library, PacedChunkLog& log) {
             return library.Door().Call<Slot::CDResume>(1, library.Drive()) == 0 && StreamEnd(log).has_value();
         },
         [](LibraryOnDrive& library, int) { return LONG(library.Door().Call<Slot::CDResume>(0, library.Drive())); },
         [](discmaker::StereoSample sample, int) { return AnyChunk(sample); }});
}

void BM_LatencyOfVolumeChange(benchmark::State& state) {
    // Silence and full volume in turn: the first silent (or sounding) chunk
    // is the first at the new volume.
    MeasureCommand(state, {nullptr,
                           [](LibraryOnDrive& library, int iteration) {
                               const UBYTE level = iteration % 2 == 0 ? 0 : 255;
                               tunavox::VolumeRecord volume{level, level, 0, 0};
                               return LONG(library.Door().Call<Slot::CDSetVolume>(&volume, library.Drive()));
                           },
                           [](discmaker::StereoSample sample, int iteration) {
                               return IsSilence(sample) == (iteration % 2 == 0);
                           }});
}

// Tracks 2 and 3 in turn, from track 1.
std::uint32_t TrackStart(const LibraryOnDrive& library, int track) {
    return library.FirstFrame() + std::uint32_t(track - 1) * kTrackFrames;
}

void BM_LatencyOfNextTrack(benchmark::State& state) {
    MeasureCommand(state, {nullptr,
                           [](LibraryOnDrive& library, int iteration) {
                               const UBYTE track = UBYTE(2 + iteration % 2);
                               return LONG(library.Door().Call<Slot::CDPlay>(track, track, library.Drive()));
                           },
                           [](discmaker::StereoSample sample, int iteration) {
                               const auto lba = LbaOf(sample);
                               const std::uint32_t start = std::uint32_t(2 + iteration % 2 - 1) * kTrackFrames;
                               return lba && *lba >= start && *lba < start + kTrackFrames;
                           }});
}

// Into the middle of track 1 and of track 3 in turn, from the start of a
// track, to the end of the disc.
constexpr std::uint32_t JumpTarget(int iteration) {
    return (iteration % 2 == 0 ? 0 : 2 * kTrackFrames) + kTrackFrames / 2;
}

void BM_LatencyOfJump(benchmark::State& state) {
    MeasureCommand(
        state, {nullptr,
                [](LibraryOnDrive& library, int iteration) {
                    const ULONG target = library.FirstFrame() + JumpTarget(iteration);
                    return LONG(library.Door().Call<Slot::CDPlayAddr>(target, TrackStart(library, 4), library.Drive()));
                },
                [](discmaker::StereoSample sample, int iteration) {
                    const auto lba = LbaOf(sample);
                    return lba && *lba >= JumpTarget(iteration) &&
                           *lba < JumpTarget(iteration) + 4 * kProfile.writeChunkFrames;
                }});
}

BENCHMARK(BM_LatencyOfPause)->Iterations(SmokeOr(kIterations))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyOfResume)->Iterations(SmokeOr(kIterations))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyOfVolumeChange)->Iterations(SmokeOr(kIterations))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyOfNextTrack)->Iterations(SmokeOr(kIterations))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyOfJump)->Iterations(SmokeOr(kIterations))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
