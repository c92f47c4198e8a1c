// The benchmark machine is shared: other work can only slow a repetition
// down, never speed it up, so the fastest of several repetitions is the
// figure that compares from run to run. Apply to every benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace vantle::bench {

inline void report_min(benchmark::internal::Benchmark* benchmark) {
  benchmark->ComputeStatistics("min", [](const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
  });
}

}  // namespace vantle::bench
