// restloop's nibbling pass over generated tiles of 10^4, 10^5 and 10^6 section points, indexed
// and literal, reported as time per section point. The tiles are squares of side 20 holding both
// families (section lines 0.5 apart, points 0.5 apart along them); the previous curves are wavy
// lines 3 apart across the whole area (points 1 apart, pieces of 100 points), R = 1, so that
// every tile meets a few hundred capsules and every section line is cut several times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "programs/restloop/tile_pass.h"

namespace {

using kvx::Point3;
using kvx::WindowRow;
using namespace kvx::restloop;

constexpr float kSide = 20.0f;
constexpr float kSpacing = 0.5f;

PassState make_state(long points, bool indexed, long& section_points) {
  PassState s;
  section_points = 0;
  s.indexed = indexed;
  s.params.radius = 1.0f;
  s.params.radius_sq = 1.0f;
  s.params.short_segment_limit = 0.08f;
  const float extent = std::sqrt(static_cast<float>(points) / 8.0f);
  const int cells = std::max(1, static_cast<int>(std::ceil(extent / kSide)));
  TileGrid& g = s.tiles.grid;
  g.side = kSide;
  g.ni = g.nj = cells;
  clear_grid(g, -1);
  // The previous curves.
  CurvePieces& p = s.pieces;
  for (float y0 = 1.0f; y0 < extent; y0 += 3.0f) {
    std::vector<Point3> curve;
    for (float x = 0.0f; x <= extent; x += 1.0f) {
      curve.push_back({x, y0 + 0.5f * std::sin(x / 5.0f), 0.0f});
    }
    for (std::size_t a = 0; a + 1 < curve.size(); a += 99) {
      const std::size_t b = std::min(curve.size() - 1, a + 99);
      WindowRow w{1e30f, -1e30f, 1e30f, -1e30f};
      const std::int32_t first = static_cast<std::int32_t>(p.points.size()) + 1;
      for (std::size_t k = a; k <= b; ++k) {
        const Point3& q = curve[k];
        w = {std::min(w.xmin, q.x), std::max(w.xmax, q.x), std::min(w.ymin, q.y),
             std::max(w.ymax, q.y)};
        p.points.push_back(q);
      }
      p.windows.push_back(w);
      p.first.push_back(first);
      p.last.push_back(static_cast<std::int32_t>(p.points.size()));
    }
  }
  p.first.push_back(static_cast<std::int32_t>(p.points.size()) + 1);
  p.last.push_back(p.first.back());
  // The tiles.
  s.tiles.tile_list = s.tiles.lists.create_record_list();
  const Point3 marker{99999.0f, 99999.0f, 99999.0f};
  for (int j = 1; j <= cells; ++j) {
    for (int i = 1; i <= cells; ++i) {
      std::vector<Point3> x, y;
      const float cx = static_cast<float>(i - 1) * kSide, cy = static_cast<float>(j - 1) * kSide;
      for (float a = 0.25f; a < kSide; a += kSpacing) {
        for (float b = 0.0f; b < kSide; b += kSpacing) x.push_back({cx + a, cy + b, 0.0f});
        x.push_back(marker);
        for (float b = 0.0f; b < kSide; b += kSpacing) y.push_back({cx + b, cy + a, 0.0f});
        y.push_back(marker);
      }
      section_points +=
          static_cast<long>(x.size() + y.size()) - 2 * static_cast<long>(kSide / kSpacing);
      s.tiles.lists.append_record(
          s.tiles.tile_list, {s.tiles.lists.make_point_list(x), s.tiles.lists.make_point_list(y),
                              static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 0});
    }
  }
  return s;
}

void BM_NibblePass(benchmark::State& state, bool indexed) {
  const long points = state.range(0);
  long section_points = 0;
  const PassState input = make_state(points, indexed, section_points);
  for (auto _ : state) {
    state.PauseTiming();
    PassState s = input;
    state.ResumeTiming();
    nibble_active_tiles(s);
    benchmark::DoNotOptimize(s.boundary.list(1).data());
  }
  state.counters["s_per_point"] = benchmark::Counter(
      static_cast<double>(section_points),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_NibblePass, indexed, true)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NibblePass, literal, false)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
