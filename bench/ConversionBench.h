// The conversion benchmarks, registered at run time: which kernels are
// measured depends on what this processor runs.
#pragma once

void RegisterConversionBenchmarks();
