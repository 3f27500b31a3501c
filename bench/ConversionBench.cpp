// Sample conversion at the chunk sizes of the builds (15 and 30 frames) and
// over a buffer far larger than the caches. Every kernel this processor runs
// is measured beside memcpy of the same bytes and the scalar reference, in
// the same run; compare their bytes_per_second.
#include "ConversionBench.h"

#include "player/convert/ConvertChunk.h"
#include "player/convert/ConvertPlayerChunk.h"
#include "player/convert/KernelChoice.h"
#include "player/convert/SwapSamples.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr std::uint32_t kChunk15 = 15 * kFrameBytes;
constexpr std::uint32_t kChunk30 = 30 * kFrameBytes;
constexpr std::uint32_t kOutOfCache = 16000 * kFrameBytes;  // 37.6 MB each way
constexpr std::int64_t kSizes[] = {kChunk15, kChunk30, kOutOfCache};

struct Volumes {
    const char* name;
    ChannelVolumes volumes;
};
constexpr Volumes kVolumeCases[] = {{"full", {255, 255}}, {"scaled", {128, 200}}, {"silent", {0, 0}}};

// A source and a destination, 32-byte aligned as the player allocates them.
// Every benchmark uses the same pair, so that no figure gains or loses by
// where its buffers happen to lie relative to each other.
class Buffers {
public:
    explicit Buffers(std::size_t size) : source_(Allocate(size)), destination_(Allocate(size)) {
        for (std::size_t i = 0; i < size; ++i) source_[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        std::memset(destination_.get(), 0, size);
    }
    const std::uint8_t* source() const { return source_.get(); }
    std::uint8_t* destination() { return destination_.get(); }

private:
    struct Release {
        void operator()(std::uint8_t* memory) const { ::operator delete (memory, std::align_val_t{32}); }
    };
    using Memory = std::unique_ptr<std::uint8_t[], Release>;
    static Memory Allocate(std::size_t size) {
        return Memory(static_cast<std::uint8_t*>(::operator new (size, std::align_val_t{32})));
    }
    Memory source_;
    Memory destination_;
};

Buffers& SharedBuffers() {
    static Buffers buffers(kOutOfCache);
    return buffers;
}

template <typename Step> void Measure(benchmark::State& state, Step step) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        step(buffers.source(), buffers.destination(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{size});
}

void WithSizes(benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t size : kSizes) benchmark->Arg(size);
}

void RegisterBaseline() {
    benchmark::RegisterBenchmark("memcpy", [](benchmark::State& state) {
        Measure(state, [](const void* source, void* destination, std::uint32_t size) {
            std::memcpy(destination, source, size);
        });
    })->Apply(WithSizes);
}

void RegisterConvertKernels() {
    for (const ConvertKernel& kernel : BuiltConvertKernels()) {
        if (!KernelRuns(kernel)) continue;
        for (const Volumes& volumes : kVolumeCases) {
            const std::string name = "ConvertChunk/" + std::string(kernel.name) + "/" + volumes.name;
            benchmark::RegisterBenchmark(name.c_str(), [convert = kernel.convert,
                                                        v = volumes.volumes](benchmark::State& state) {
                Measure(state, [&](const void* source, void* destination, std::uint32_t size) {
                    convert(source, destination, size, v.left, v.right);
                });
            })->Apply(WithSizes);
        }
    }
}

void RegisterSwapKernels() {
    for (const SwapKernel& kernel : BuiltSwapKernels()) {
        if (!KernelRuns(kernel)) continue;
        const std::string name = "SwapSamples/" + std::string(kernel.name);
        benchmark::RegisterBenchmark(name.c_str(), [swap = kernel.swap](benchmark::State& state) {
            Measure(state, [&](const void* source, void* destination, std::uint32_t size) {
                swap(source, destination, size / 2);
            });
        })->Apply(WithSizes);
    }
}

// The chunk conversion of each build as the player runs it, with the swap
// routine that the library base of this processor would record.
void RegisterBuilds() {
    struct Build {
        const char* name;
        const BuildProfile* profile;
    };
    static constexpr Build kBuilds[] = {
        {"os4", &kOs4Profile}, {"morphos", &kMorphOs527Profile}, {"morphos-52.6", &kMorphOs526Profile}};
    SwapSamplesFunction recorded = SwapSamplesScalar;
    for (const SwapKernel& kernel : BuiltSwapKernels()) {
        if (kernel.needs == platform::InstructionSet::Altivec && KernelRuns(kernel)) recorded = kernel.swap;
    }
    for (const Build& build : kBuilds) {
        for (const Volumes& volumes : kVolumeCases) {
            const std::string name = std::string("ConvertPlayerChunk/") + build.name + "/" + volumes.name;
            benchmark::RegisterBenchmark(name.c_str(), [profile = build.profile, v = volumes.volumes,
                                                        recorded](benchmark::State& state) {
                Measure(state, [&](const void* source, void* destination, std::uint32_t size) {
                    ConvertPlayerChunk(source, destination, size, v, recorded, *profile);
                });
            })->Apply(WithSizes);
        }
    }
}

}  // namespace

void RegisterConversionBenchmarks() {
    RegisterBaseline();
    RegisterConvertKernels();
    RegisterSwapKernels();
    RegisterBuilds();
}
