// The windowed envelope of one section line against the brute force over all its records. The
// line grows with the record count at a fixed density (40 circles and 4 segments per unit), and is
// sampled every 0.5: the windowed sweep grows linearly, the brute force with the square.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kernels/envelope/envelope_kernels.h"

namespace {

using namespace kvx::envelope;

LineSweep line_of(std::int64_t circles) {
  std::mt19937 rng(42);
  const float length = static_cast<float>(circles) / 40.0f;
  std::uniform_real_distribution<float> along(0.0f, length), z(-3.0f, 3.0f), r(0.2f, 1.04f);
  LineSweep sweep;
  for (std::int64_t i = 0; i < circles; ++i)
    sweep.circles.push_back({along(rng), z(rng), r(rng), 0});
  for (std::int64_t i = 0; i < circles / 10; ++i) {
    const float a = along(rng);
    sweep.segments.push_back({a, z(rng), a + 2.0f * r(rng), z(rng)});
  }
  return sweep;
}

void run(benchmark::State& state, bool windowed) {
  const LineSweep records = line_of(state.range(0));
  const float length = static_cast<float>(state.range(0)) / 40.0f;
  const EnvelopeTool tool = derive_stock_tool(1.0f, 0.0f, 0.0f, false).kernel;
  const Capacities caps = Capacities::stock();
  const WriterConstants writer = WriterConstants::stock();
  for (auto _ : state) {
    LineSweep sweep = records;
    float start = 0.0f, end = length;
    start_line_sweep(sweep, 0.0f, start, end, writer, false);
    if (!windowed) {
      for (std::size_t i = 0; i < sweep.segments.size(); ++i) sweep.segment_list.push_back(i);
      for (std::size_t i = 0; i < sweep.circles.size(); ++i) sweep.circle_list.push_back(i);
    }
    float sum = 0.0f;
    for (float s = 0.0f; s <= length; s += 0.5f) {
      sum += windowed ? envelope_height(sweep, tool, caps, writer, s, false)
                      : eval_lower_spheres(sweep, tool, s, eval_lower_segments(sweep, s));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
}

void BM_WindowedLine(benchmark::State& state) { run(state, true); }
void BM_BruteForceLine(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_WindowedLine)->RangeMultiplier(2)->Range(2000, 64000)->Complexity();
BENCHMARK(BM_BruteForceLine)->RangeMultiplier(2)->Range(2000, 64000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
