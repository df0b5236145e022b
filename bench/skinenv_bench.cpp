// skinenv's band building and line loop on a synthetic scan: rows of points 0.1 apart over a
// square window of a wavy surface, ball r = 1, under a square limit contour. Indexed (bisected
// sphere runs, spheres indexed by across coordinate) against literal (every sphere candidate
// tested, every band sphere cut on every line); points and lines doubled.
//   args: points (thousands), lines
#include <benchmark/benchmark.h>

#include <cmath>

#include "programs/skinenv/skin_bands.h"

namespace {

namespace sk = kvx::skinenv;
namespace env = kvx::envelope;

struct Job {
  sk::SkinSetup setup;
  env::ToolpathChains cloud;
  env::LimitContour limit;
};

// `points` scan points in rows along x, `lines` section lines at constant y over the window.
Job make_job(long points, long lines) {
  sk::SkinParameters par;
  const float side = std::sqrt(static_cast<float>(points) * 0.1f * 0.2f);
  par.xmin = 0;
  par.ymin = 0;
  par.xmax = side;
  par.ymax = side;
  par.p = side / static_cast<float>(lines);
  par.z = -5;
  par.r = 1;
  par.sens = 1;
  Job j{sk::make_skin_setup(par), {}, {}};
  const long per_row = static_cast<long>(side / 0.1f) + 1;
  for (long k = 0; k < points; ++k) {
    const long row = k / per_row;
    const float x = 0.1f * static_cast<float>(k % per_row);
    const float y = 0.2f * static_cast<float>(row);
    if (k % per_row == 0) j.cloud.end_chain();
    j.cloud.add_point({x, y, std::sin(0.3f * x) * std::cos(0.2f * y)});
  }
  j.cloud.end_chain();
  const float a = 0.1f * side, b = 0.9f * side;
  j.limit.vertices = {{a, a}, {b, a}, {b, b}, {a, b}, {a, a}};
  return j;
}

void run(benchmark::State& state, bool indexed) {
  const Job job = make_job(state.range(0) * 1000, state.range(1));
  const sk::SkinParameters& par = job.setup.par;
  for (auto _ : state) {
    sk::SkinBand band;
    sk::SkinLineWork work;
    std::size_t points = 0;
    bool first = true;
    for (float t = par.ymin; !(t > par.ymax); t = t + par.p) {
      if (band.opens_at(t)) {
        const float w = first ? 0.0f : 0.02f;
        band = sk::open_band(job.setup, job.cloud, t, par.xmin - w, par.xmax + w,
                             indexed ? sk::MoveMethod::bisection : sk::MoveMethod::literal);
        first = false;
      }
      sk::cut_line(job.setup, band, job.limit, t, work,
                   indexed ? sk::CutMethod::indexed : sk::CutMethod::literal);
      points += sk::write_line(job.setup, t, par.xmin, par.xmax, work.sweep).points.size();
    }
    benchmark::DoNotOptimize(points);
  }
}

void BM_SkinenvIndexed(benchmark::State& state) { run(state, true); }
void BM_SkinenvLiteral(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_SkinenvIndexed)
    ->Args({250, 150})
    ->Args({500, 150})
    ->Args({250, 300})
    ->Args({5000, 1500})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinenvLiteral)->Args({250, 150})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
