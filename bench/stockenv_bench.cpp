// stockenv benchmark: the line loop on a raster job of 10^6 toolpath points (level passes along
// x, 0.5 apart, points every 0.5, heights on a gentle wave) over 1000 section lines at constant
// x (p = 0.5, ball R1 = 3, grid writer), indexed against literal, one thread against the
// machine's cores (at most 6), and the job with points and lines doubled (the window twice as
// long). "indexed" 0 is the literal method throughout (every sphere and header of a band on
// every line, every listed record at every sample), 1 the indexed one; "cores" gives the
// machine's core count. The same job with a small ball (R1 = 0.2) shows the literal sphere scan
// where it costs most: every line tests every sphere of its band, of which only a few lie within
// reach.
// BM_StockenvEvaluation isolates the sampling of the lines: the lines of the first band are cut
// through the index (not timed), then sampled by the writer (window upkeep, list rebuilds and
// evaluation) with the literal evaluation or the indexed one, in grid and in adaptive mode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>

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

constexpr int kMaxThreads = 6;

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Arguments: indexed (1) or literal (0); threads (0: all cores); job: 0 base, 1 doubled, 2 the
// base job with the small ball.
void BM_StockenvLines(benchmark::State& state) {
  const Job& job = job_of(static_cast<int>(state.range(2)));
  const se::RunSetup setup = se::make_setup(job.par, false);
  const int threads = state.range(1) == 1 ? 1 : std::min(kMaxThreads, se::thread_count(0));
  const se::LoopOptions options{state.range(0) ? se::CutMethod::indexed : se::CutMethod::literal,
                                threads};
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
  state.counters["cores"] = cores();
  state.counters["toolpath_points"] = static_cast<double>(job.paths[0].points.size());
  benchmark::DoNotOptimize(points);
}

// Arguments: evaluation indexed (1) or literal (0); adaptive writer (1) or grid writer (0).
void BM_StockenvEvaluation(benchmark::State& state) {
  const Job& job = job_of(0);
  se::StockParameters par = job.par;
  if (state.range(1)) par.mode = se::kAdaptiveMode;
  const se::RunSetup setup = se::make_setup(par, false);
  const se::MoveIndex moves = se::index_moves(setup, job.paths);
  const float t0 = se::first_line(par);
  const float start = se::range_start(par);
  const float end = se::range_end(par);
  const se::Band band = se::open_band(setup, job.paths, t0, start, end, &moves);
  std::vector<float> lines;
  for (float t = t0; !(t > se::last_line(par)) && !band.opens_at(t); t = t + par.p) {
    lines.push_back(t);
  }
  const auto method =
      state.range(0) ? kvx::envelope::EvalMethod::indexed : kvx::envelope::EvalMethod::literal;
  se::LineWork work;
  std::size_t points = 0;
  for (auto _ : state) {
    for (float t : lines) {
      state.PauseTiming();
      se::cut_line(setup, band, t, start, end, work, se::CutMethod::indexed);
      work.sweep.method = method;
      state.ResumeTiming();
      points += se::write_line(setup, t, start, end, work).points.size();
    }
  }
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["points_per_line"] =
      static_cast<double>(points) / static_cast<double>(lines.size() * state.iterations());
  benchmark::DoNotOptimize(points);
}

BENCHMARK(BM_StockenvEvaluation)
    ->ArgNames({"indexed", "adaptive"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// threads: 1, or all the cores up to 6.
BENCHMARK(BM_StockenvLines)
    ->ArgNames({"indexed", "threads", "job"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({1, 6, 0})
    ->Args({1, 1, 1})
    ->Args({1, 6, 1})
    ->Args({0, 1, 2})
    ->Args({1, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
