// The main of each benchmark built on Google Benchmark: the library's own
// report, then every figure with its goal.
#pragma once

#include <benchmark/benchmark.h>

#include "Figures.h"

namespace karune::bench {

inline int RunAll(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintPending();
  return 0;
}

}  // namespace karune::bench
