// The benchmark program: the benchmarks that register themselves at start-up
// (BENCHMARK), and those whose list depends on the processor, registered here.
#include "ConversionBench.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    RegisterConversionBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
