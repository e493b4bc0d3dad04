// Building the whole card image set at start-up: 66 full-size images drawn or
// decoded, 66 small ones cut, the deck shuffled.
#include <benchmark/benchmark.h>

#include "table/Cardsdll.h"

namespace karune {
namespace {

void BM_BuildAll132Images(benchmark::State& state) {
  uint32_t seed = 1;
  for (auto _ : state) {
    CardsDLL cards(QString(), seed++);
    benchmark::DoNotOptimize(cards.smallImages[65].constBits());
  }
  state.SetLabel("goal: < 10 ms");
}
BENCHMARK(BM_BuildAll132Images)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace karune

BENCHMARK_MAIN();
