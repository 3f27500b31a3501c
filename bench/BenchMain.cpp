// The benchmark program: the benchmarks that register themselves at start-up
// (BENCHMARK), and those whose list depends on the processor, registered here.
// A smoke run asks Google Benchmark for the shortest run it allows; options
// given on the command line still come after and win.
#include "ConversionBench.h"
#include "SmokeRun.h"

#include <benchmark/benchmark.h>

#include <vector>

int main(int argc, char** argv) {
    RegisterConversionBenchmarks();
    std::vector<char*> arguments(argv, argv + argc);
    char shortest[] = "--benchmark_min_time=0";
    if (SmokeRun()) arguments.insert(arguments.begin() + 1, shortest);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
