// A smoke run (TUNAVOX_BENCH_SMOKE=1) runs every benchmark once, only to
// show that each runs without an error: one iteration and one repetition
// where a benchmark fixes its own counts, and the least time where it
// leaves them to Google Benchmark.
#pragma once

#include <cstdlib>
#include <string_view>

inline bool SmokeRun() {
    const char* smoke = std::getenv("TUNAVOX_BENCH_SMOKE");
    return smoke != nullptr && std::string_view(smoke) == "1";
}

// A benchmark's fixed count of iterations or repetitions, or one in a
// smoke run.
inline int SmokeOr(int count) { return SmokeRun() ? 1 : count; }
