// stockenv benchmark: the line loop on a raster job of 10^6 toolpath points (level passes along
// x, 0.5 apart, points every 0.5, heights on a gentle wave) over 1000 section lines at constant
// x (p = 0.5, ball R1 = 3, grid writer), the cuts indexed against literal, one thread against
// the machine's cores, and the job with points and lines doubled (the window twice as long).
// The same job with a small ball (R1 = 0.2) shows the literal sphere scan where it costs most:
// every line tests every sphere of its band, of which only a few lie within reach.
#include <benchmark/benchmark.h>

#include <cmath>

#include "programs/stockenv/line_loop.h"
#include "programs/stockenv/stock_bands.h"

namespace {

namespace se = kvx::stockenv;

struct Job {
  se::StockParameters par;
  se::ToolpathChains paths[2];
};

// Passes along x over [0, length] at y = 0, 0.5, ... < 500; points every 0.5.
Job raster_job(float length, float R1) {
  Job job;
  job.par = {R1, 0.0f, 0.0f, 0.5f, 0.0f, length - 0.5f, 0.0f, 500.0f, -50.0f, 0, 0};
  se::ToolpathChains& c = job.paths[0];
  const int per_pass = static_cast<int>(length / 0.5f);
  for (int pass = 0; pass < 1000; ++pass) {
    const float y = 0.5f * static_cast<float>(pass);
    for (int i = 0; i < per_pass; ++i) {
      const float x = 0.5f * static_cast<float>(pass % 2 == 0 ? i : per_pass - 1 - i);
      c.add_point({x, y, 2.0f * std::sin(0.05f * x) * std::cos(0.03f * y)});
    }
    c.end_chain();
  }
  return job;
}

const Job& job_of(int variant) {
  static const Job base = raster_job(500.0f, 3.0f);
  static const Job twice = raster_job(1000.0f, 3.0f);
  static const Job small = raster_job(500.0f, 0.2f);
  return variant == 2 ? small : variant == 1 ? twice : base;
}

// Arguments: indexed (1) or literal (0); threads (0: all cores); job: 0 base, 1 doubled, 2 the
// base job with the small ball.
void BM_StockenvLines(benchmark::State& state) {
  const Job& job = job_of(static_cast<int>(state.range(2)));
  const se::RunSetup setup = se::make_setup(job.par, false);
  const se::LoopOptions options{state.range(0) ? se::CutMethod::indexed : se::CutMethod::literal,
                                se::thread_count(static_cast<int>(state.range(1)))};
  std::size_t points = 0;
  for (auto _ : state) {
    std::size_t lines = 0;
    const se::LineSink sink{[]() {},
                            [&](const kvx::envelope::ProfileLine& line) {
                              ++lines;
                              points += line.points.size();
                            }};
    se::run_line_loop(
        setup,
        [&](se::ToolpathChains(&paths)[2]) {
          paths[0] = job.paths[0];
          paths[1] = job.paths[1];
        },
        options, sink);
    state.counters["lines"] = static_cast<double>(lines);
  }
  state.counters["threads"] = options.threads;
  state.counters["toolpath_points"] = static_cast<double>(job.paths[0].points.size());
  benchmark::DoNotOptimize(points);
}

BENCHMARK(BM_StockenvLines)
    ->ArgNames({"indexed", "threads", "job"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 2})
    ->Args({1, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
