// Building the whole card image set at start-up: 66 full-size images drawn or
// decoded, 66 small ones cut, the deck shuffled; and its pictures for a
// screen of pixel ratio 2.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Main.h"
#include "table/Cardsdll.h"

namespace karune {
namespace {

void BM_BuildAll132Images(benchmark::State& state) {
  uint32_t seed = 1;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    CardsDLL cards(QString(), seed++);
    benchmark::DoNotOptimize(cards.smallImages[65].constBits());
  }
  state.SetLabel("goal: < 10 ms");
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  bench::Later({"card images: all 132 built at start-up",
                ms / static_cast<double>(state.iterations()), "ms", false, 10, 2, ""});
}
BENCHMARK(BM_BuildAll132Images)->Unit(benchmark::kMillisecond);

// The same pictures for a screen of pixel ratio 2, drawn the first time a
// card is drawn there: four times the pixels, the own set drawn anew.
void BM_BuildAll132ImagesAtRatio2(benchmark::State& state) {
  uint32_t seed = 1;
  double ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CardsDLL cards(QString(), seed++);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(cards.SmallImages(2)[65].constBits());
    ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetLabel("goal: < 40 ms");
  bench::Later({"card images: all 132 built for pixel ratio 2",
                ms / static_cast<double>(state.iterations()), "ms", false, 40, 2, ""});
}
BENCHMARK(BM_BuildAll132ImagesAtRatio2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace karune

int main(int argc, char** argv) {
  return karune::bench::RunAll(argc, argv);
}
