// skinenv benchmark: the line loop on a synthetic scan, rows of points 0.1 apart (rows 0.2
// apart) over a square window of a wavy surface, ball r = 1, lines at constant y, under a wavy
// limit contour of many vertices around the middle of the window.
//   BM_SkinenvLines: the whole line loop (bands, limit clipping, sphere cuts, adaptive writer),
//     indexed (bisected sphere runs, spheres and limit edges indexed across the lines) against
//     literal (every sphere candidate tested, every band sphere and every limit edge met on
//     every line), one thread against several, points doubled (the window grows, density stays)
//     and lines doubled (the step halves), and both doubled at the same density and step (the
//     window twice as tall across the lines, "tall" 2), where the work doubles.
//     args: points (thousands), lines, indexed (1) or literal (0), threads, tall (1 or 2)
//   BM_SkinenvLimit: the limit clipping of every line alone, indexed against literal.
//     args: contour vertices, lines, indexed (1) or literal (0)
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "programs/skinenv/skin_lines.h"

namespace {

namespace sk = kvx::skinenv;
namespace env = kvx::envelope;

constexpr float kPi = 3.14159265f;

struct Job {
  sk::SkinSetup setup;
  env::ToolpathChains cloud;
  env::LimitContour contour;
};

// A closed wavy contour of `vertices` vertices around the centre of [0, width] x [0, height].
env::LimitContour wavy_contour(float width, float height, long vertices) {
  env::LimitContour c;
  for (long k = 0; k <= vertices; ++k) {
    const float a = 2.0f * kPi * static_cast<float>(k % vertices) / static_cast<float>(vertices);
    const float r = 0.4f * (1.0f + 0.05f * std::sin(40.0f * a));
    c.vertices.push_back(
        {0.5f * width + r * width * std::cos(a), 0.5f * height + r * height * std::sin(a)});
  }
  return c;
}

// The width of a window of `points` scan points whose height is `tall` times its width.
float width_for(long points, long tall) {
  return std::sqrt(static_cast<float>(points) * 0.1f * 0.2f / static_cast<float>(tall));
}

// The window of `points` scan points, `lines` section lines at constant y over it.
sk::SkinSetup setup_for(long points, long lines, long tall = 1) {
  sk::SkinParameters par;
  const float side = width_for(points, tall);
  par.xmin = 0;
  par.ymin = 0;
  par.xmax = side;
  par.ymax = side * static_cast<float>(tall);
  par.p = par.ymax / static_cast<float>(lines);
  par.z = -5;
  par.r = 1;
  par.sens = 1;
  return sk::make_skin_setup(par);
}

// `points` scan points in rows along x.
Job make_job(long points, long lines, long tall, long vertices) {
  const sk::SkinSetup setup = setup_for(points, lines, tall);
  const float side = width_for(points, tall);
  Job j{setup, {}, wavy_contour(side, setup.par.ymax, vertices)};
  const long per_row = static_cast<long>(side / 0.1f) + 1;
  for (long k = 0; k < points; ++k) {
    const long row = k / per_row;
    const float x = 0.1f * static_cast<float>(k % per_row);
    const float y = 0.2f * static_cast<float>(row);
    if (k % per_row == 0) j.cloud.end_chain();
    j.cloud.add_point({x, y, std::sin(0.3f * x) * std::cos(0.2f * y)});
  }
  j.cloud.end_chain();
  return j;
}

const Job& job_of(long points, long lines, long tall) {
  static std::map<std::tuple<long, long, long>, std::unique_ptr<Job>> jobs;
  std::unique_ptr<Job>& j = jobs[{points, lines, tall}];
  if (!j) j = std::make_unique<Job>(make_job(points, lines, tall, 20000));
  return *j;
}

void BM_SkinenvLines(benchmark::State& state) {
  const Job& job = job_of(state.range(0) * 1000, state.range(1), state.range(4));
  const bool indexed = state.range(2) != 0;
  sk::SkinLoopOptions options;
  options.moves = indexed ? sk::MoveMethod::bisection : sk::MoveMethod::literal;
  options.cuts = indexed ? sk::CutMethod::indexed : sk::CutMethod::literal;
  options.limit = indexed ? sk::LimitMethod::indexed : sk::LimitMethod::literal;
  options.threads = static_cast<int>(state.range(3));
  const sk::SkinLimit limit = sk::index_skin_limit(job.setup, job.contour);
  std::size_t points = 0, lines = 0;
  for (auto _ : state) {
    lines = 0;
    const env::LineSink sink{[] {},
                             [&](const env::ProfileLine& line) {
                               ++lines;
                               points += line.points.size();
                             }};
    sk::run_skin_lines(
        job.setup, [&](env::ToolpathChains& cloud) { cloud = job.cloud; }, limit, options, sink);
  }
  benchmark::DoNotOptimize(points);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["cloud_points"] = static_cast<double>(job.cloud.points.size());
}

void BM_SkinenvLimit(benchmark::State& state) {
  const sk::SkinSetup setup = setup_for(5000 * 1000, state.range(1));
  const sk::SkinLimit limit =
      sk::index_skin_limit(setup, wavy_contour(setup.par.xmax, setup.par.ymax, state.range(0)));
  const bool indexed = state.range(2) != 0;
  env::LimitScratch scratch;
  std::vector<env::Segment> out;
  std::size_t segments = 0;
  for (auto _ : state) {
    for (float t = setup.par.ymin; !(t > setup.par.ymax); t = t + setup.par.p) {
      out.clear();
      if (indexed) {
        env::clip_to_limit(limit.contour, limit.index, t, 1, setup.par.z, scratch, out);
      } else {
        env::clip_to_limit(limit.contour, t, 1, setup.par.z, out);
      }
      segments += out.size();
    }
  }
  benchmark::DoNotOptimize(segments);
}

// At most 6 threads: the machine is shared while others build.
BENCHMARK(BM_SkinenvLines)
    ->ArgNames({"kpoints", "lines", "indexed", "threads", "tall"})
    ->Args({5000, 1500, 1, 1, 1})
    ->Args({5000, 1500, 1, 6, 1})
    ->Args({5000, 1500, 0, 1, 1})
    ->Args({10000, 1500, 1, 1, 1})
    ->Args({5000, 3000, 1, 1, 1})
    ->Args({10000, 3000, 1, 1, 1})
    ->Args({10000, 3000, 1, 1, 2})
    ->Args({10000, 3000, 1, 6, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SkinenvLimit)
    ->ArgNames({"vertices", "lines", "indexed"})
    ->Args({20000, 1500, 1})
    ->Args({20000, 1500, 0})
    ->Args({40000, 1500, 1})
    ->Args({20000, 3000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
