// zlevsort: clipping contours into 200 level bands, chaining open pieces, the correspondence of
// sub-levels (both modes), the link test and the chains and regions, the region walk by nearest
// start, the nearest-centroid walk and the sort of the tour's jumps, the literal methods beside
// the fast ones, over input sizes that double. Times per point (per piece for the chaining, per
// contour for the correspondence and the chains) show as the counter "per_point" ("per_piece",
// "per_contour").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "programs/zlevsort/band_clipping.h"
#include "programs/zlevsort/chains_regions.h"
#include "programs/zlevsort/correspondence.h"
#include "programs/zlevsort/piece_chaining.h"
#include "programs/zlevsort/region_order.h"
#include "programs/zlevsort/zone_tour.h"

namespace {

using namespace kvx;
using namespace kvx::zlevsort;

constexpr int kLevels = 200;
constexpr int kContourPoints = 1000;

// Contours of 1000 points: loops of random radius around random centres, their z climbing
// slowly with noise, spread over the 200 levels; windows of 100 points with the shared point.
LevelTables make_contours(int points) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> centre(-500.0f, 500.0f), radius(5.0f, 80.0f),
      base(-5.0f, 205.0f), noise(-0.3f, 0.3f), climb(-0.02f, 0.02f);
  LevelTables t;
  for (int done = 0; done < points;) {
    const int n = std::min(kContourPoints, points - done);
    const float cx = centre(rng), cy = centre(rng), r = radius(rng), dz = climb(rng);
    float z = base(rng);
    int first = t.point_count() + 1;
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      z += dz + noise(rng) * 0.1f;
      t.points.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z});
      if (t.point_count() - first + 1 == 100 || i + 1 == n) {
        t.rows.push_back({});
        t.window_first.push_back(first);
        t.window_last.push_back(t.point_count());
        first = t.point_count();
      }
    }
    t.courbe.push_back(t.window_count() + 1);
    done += n;
  }
  t.niveau.push_back(t.contour_count() + 1);
  return t;
}

BandBounds make_bands() {
  std::vector<float> levels;
  for (int i = 0; i < kLevels; ++i) levels.push_back(200.0f - static_cast<float>(i) * 1.005f);
  return band_bounds(levels, {0.1f, -0.1f});
}

void clip(benchmark::State& state, ClipMethod method) {
  const int points = static_cast<int>(state.range(0));
  const LevelTables t = make_contours(points);
  const BandBounds bands = make_bands();
  for (auto _ : state) {
    auto out = clip_bands(t, 1, bands, method);
    benchmark::DoNotOptimize(out);
  }
  state.counters["per_point"] =
      benchmark::Counter(static_cast<double>(points) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ClipLiteral(benchmark::State& state) { clip(state, ClipMethod::literal); }
void BM_ClipFast(benchmark::State& state) { clip(state, ClipMethod::fast); }
BENCHMARK(BM_ClipLiteral)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ClipFast)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// Open pieces of a sub-level: short arcs whose ends meet their neighbours' ends, shuffled.
void chain(benchmark::State& state, ChainMethod method) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
  PieceList pieces;
  std::vector<PieceEnds> ends;
  const int loop = 20;
  for (int i = 0; i < n; ++i) {
    const int ring = i / loop, k = i % loop;
    const float cx = static_cast<float>(ring % 100) * 30.0f,
                cy = static_cast<float>(ring / 100) * 30.0f;
    const float a0 = 6.2831853f * static_cast<float>(k) / loop,
                a1 = 6.2831853f * static_cast<float>(k + 1) / loop;
    pieces.push_back({2 + 10 * i, 11 + 10 * i});
    ends.push_back({{cx + 10 * std::cos(a0) + jitter(rng), cy + 10 * std::sin(a0), 0},
                    {cx + 10 * std::cos(a1), cy + 10 * std::sin(a1) + jitter(rng), 0}});
  }
  for (int i = n - 1; i > 0; --i) {
    const int j = static_cast<int>(rng() % static_cast<unsigned>(i + 1));
    std::swap(pieces[static_cast<std::size_t>(i)], pieces[static_cast<std::size_t>(j)]);
    std::swap(ends[static_cast<std::size_t>(i)], ends[static_cast<std::size_t>(j)]);
  }
  for (auto _ : state) {
    auto out = chain_candidates(pieces, ends, method);
    benchmark::DoNotOptimize(out);
  }
  state.counters["per_piece"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChainLiteral(benchmark::State& state) { chain(state, ChainMethod::literal); }
void BM_ChainFast(benchmark::State& state) { chain(state, ChainMethod::fast); }
BENCHMARK(BM_ChainLiteral)->RangeMultiplier(2)->Range(1000, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainFast)->RangeMultiplier(2)->Range(1000, 8000)->Unit(benchmark::kMillisecond);

// ---- Correspondence, links, chains and regions -------------------------------------------------

// Appends a loop of n points as a contour, in windows of 100 with the shared point, each row its
// window's box widened by margin.
void add_loop(LevelTables& t, float cx, float cy, float radius, float z, int n, float margin) {
  int first = t.point_count() + 1;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n - 1);
    t.points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z});
    if (t.point_count() - first + 1 == 100 || i + 1 == n) {
      WindowRow r{99999.0f, -99999.0f, 99999.0f, -99999.0f};
      for (int p = first; p <= t.point_count(); ++p) {
        r.xmin = std::min(r.xmin, t.point(p).x);
        r.xmax = std::max(r.xmax, t.point(p).x);
        r.ymin = std::min(r.ymin, t.point(p).y);
        r.ymax = std::max(r.ymax, t.point(p).y);
      }
      t.rows.push_back({r.xmin - margin, r.xmax + margin, r.ymin - margin, r.ymax + margin});
      t.window_first.push_back(first);
      t.window_last.push_back(t.point_count());
      first = t.point_count();
    }
  }
  t.courbe.push_back(t.window_count() + 1);
}

constexpr int kPocketLevels = 8;
constexpr float kPocketStep = 1.0f;  // the offset between passes, also r

// Pockets on a grid, each machined by 8 offset passes (one sub-level per pass, one loop of 150
// points per pocket and pass); every third pocket splits into two loops from the fifth pass on.
LevelTables make_pockets(int pockets, float margin) {
  LevelTables t;
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pockets))));
  for (int g = 0; g < kPocketLevels; ++g) {
    for (int k = 0; k < pockets; ++k) {
      const float cx = static_cast<float>(k % side) * 40.0f,
                  cy = static_cast<float>(k / side) * 40.0f;
      const float radius = 15.0f - kPocketStep * static_cast<float>(g);
      const float z = -0.5f * static_cast<float>(g);
      if (k % 3 == 0 && g >= 4) {
        add_loop(t, cx - 6.0f, cy, radius - 7.0f, z, 150, margin);
        add_loop(t, cx + 6.0f, cy, radius - 7.0f, z, 150, margin);
      } else {
        add_loop(t, cx, cy, radius, z, 150, margin);
      }
    }
    t.niveau.push_back(t.contour_count() + 1);
  }
  return t;
}

void per_contour(benchmark::State& state, const LevelTables& t) {
  state.counters["per_contour"] = benchmark::Counter(
      static_cast<double>(t.contour_count()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void correspond(benchmark::State& state, PairMethod method, bool curve) {
  const float r = kPocketStep;
  const LevelTables t =
      make_pockets(static_cast<int>(state.range(0)), curve ? 1.2f * r : r + 0.01f);
  CorrespondOptions o;
  o.curve_mode = curve;
  o.d = 1.2f * r;
  o.d2 = o.d * o.d;
  for (auto _ : state) {
    Correspondence c = correspondance(t, kPocketLevels, o, method);
    build_ascendants(t, kPocketLevels, c, false, method);
    benchmark::DoNotOptimize(c);
  }
  per_contour(state, t);
}

void BM_CorrespondLiteral(benchmark::State& s) { correspond(s, PairMethod::literal, false); }
void BM_CorrespondFast(benchmark::State& s) { correspond(s, PairMethod::fast, false); }
void BM_CorrespondCurveLiteral(benchmark::State& s) { correspond(s, PairMethod::literal, true); }
void BM_CorrespondCurveFast(benchmark::State& s) { correspond(s, PairMethod::fast, true); }
BENCHMARK(BM_CorrespondLiteral)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrespondFast)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrespondCurveLiteral)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrespondCurveFast)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

// The link test of two large contours that never come within sqrt(10) r: two loops of n points,
// 5 apart with r = 1 (every segment pair is examined by the literal method).
void link(benchmark::State& state, PairMethod method) {
  const int n = static_cast<int>(state.range(0));
  LevelTables t;
  const float radius = static_cast<float>(n) * 0.1f;
  add_loop(t, 0, 0, radius, 0, n, 1.0f);
  add_loop(t, 0, 0, radius + 5.0f, 0, n, 1.0f);
  t.niveau.push_back(t.contour_count() + 1);
  const LinkOptions o{false, 10.f * 1.0f * 1.0f};
  for (auto _ : state) benchmark::DoNotOptimize(contours_linked(t, 1, 2, o, method));
  state.counters["per_point"] =
      benchmark::Counter(2.0 * n * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LinkLiteral(benchmark::State& s) { link(s, PairMethod::literal); }
void BM_LinkFast(benchmark::State& s) { link(s, PairMethod::fast); }
BENCHMARK(BM_LinkLiteral)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkFast)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(32000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond);

// Chains and regions of the pocket levels (normal mode), on their correspondence.
void chains_regions(benchmark::State& state, PairMethod method) {
  const float r = kPocketStep;
  const LevelTables t = make_pockets(static_cast<int>(state.range(0)), r + 0.01f);
  Correspondence c = correspondance(t, kPocketLevels, {});
  build_ascendants(t, kPocketLevels, c, false);
  const LinkOptions o{false, 10.f * r * r};
  for (auto _ : state) {
    const Chains ch = build_chains(t, kPocketLevels, c, o, method);
    const Regions reg = build_regions(ch, method);
    benchmark::DoNotOptimize(reg);
  }
  per_contour(state, t);
}

void BM_ChainsRegionsLiteral(benchmark::State& s) { chains_regions(s, PairMethod::literal); }
void BM_ChainsRegionsFast(benchmark::State& s) { chains_regions(s, PairMethod::fast); }
BENCHMARK(BM_ChainsRegionsLiteral)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainsRegionsFast)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

// The greedy region walk from end to nearest start: regions scattered over a 1000 x 1000 area,
// each ending a few units from where it starts. Time per region as "per_region".
void region_walk(benchmark::State& state, SearchMethod method) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(777);
  std::uniform_real_distribution<float> where(0.0f, 1000.0f), near(-5.0f, 5.0f), z(0.0f, 2.0f);
  std::vector<Point3> starts(static_cast<std::size_t>(n)), ends(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    starts[static_cast<std::size_t>(i)] = {where(rng), where(rng), z(rng)};
    ends[static_cast<std::size_t>(i)] = {starts[static_cast<std::size_t>(i)].x + near(rng),
                                         starts[static_cast<std::size_t>(i)].y + near(rng), z(rng)};
  }
  const std::vector<char> eligible(static_cast<std::size_t>(n), 1);
  for (auto _ : state) benchmark::DoNotOptimize(nearest_start_walk(starts, ends, eligible, method));
  state.counters["per_region"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_RegionWalkLiteral(benchmark::State& s) { region_walk(s, SearchMethod::literal); }
void BM_RegionWalkFast(benchmark::State& s) { region_walk(s, SearchMethod::fast); }
BENCHMARK(BM_RegionWalkLiteral)
    ->RangeMultiplier(2)
    ->Range(1024, 16384)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionWalkFast)->RangeMultiplier(2)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

// The nearest-centroid walk over the descendants of one split contour.
void centroid_walk(benchmark::State& state, PairMethod method) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(778);
  std::uniform_real_distribution<float> where(0.0f, 1000.0f);
  std::vector<Point3> cen(static_cast<std::size_t>(n));
  for (Point3& c : cen) c = {where(rng), where(rng), 0.0f};
  for (auto _ : state) benchmark::DoNotOptimize(nearest_centroid_walk(cen, method));
  state.counters["per_contour"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_CentroidWalkLiteral(benchmark::State& s) { centroid_walk(s, PairMethod::literal); }
void BM_CentroidWalkFast(benchmark::State& s) { centroid_walk(s, PairMethod::fast); }
BENCHMARK(BM_CentroidWalkLiteral)
    ->RangeMultiplier(2)
    ->Range(1024, 16384)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CentroidWalkFast)
    ->RangeMultiplier(2)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond);

// The sort of the tour's jumps for n zones (n (n - 1) jumps) on a 20 x 20 lattice of zone ends,
// so that equal costs abound. Time per jump as "per_jump".
void jump_sort(benchmark::State& state, SortMethod method) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(779);
  std::uniform_int_distribution<int> cell(0, 19);
  std::vector<Point3> records{{0, 0, 0}};
  std::vector<Zone> zones;
  for (int k = 0; k < n; ++k) {
    const int first = static_cast<int>(records.size()) + 1;
    records.push_back({float(cell(rng)), float(cell(rng)), 0});
    records.push_back({float(cell(rng)), float(cell(rng)), 0});
    zones.push_back({first, first + 1, k + 1, 1});
  }
  const std::vector<Jump> jumps = build_jumps(zones, [&](int r, float& x, float& y) {
    x = records[static_cast<std::size_t>(r - 1)].x;
    y = records[static_cast<std::size_t>(r - 1)].y;
  });
  for (auto _ : state) {
    std::vector<Jump> j = jumps;
    sort_jumps(j, method);
    benchmark::DoNotOptimize(j);
  }
  state.counters["per_jump"] = benchmark::Counter(
      static_cast<double>(jumps.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole tour (jumps, sort, greedy acceptance, opening) over n zones spread over a
// 1000 x 1000 area. Time per zone as "per_zone".
void tour(benchmark::State& state, SortMethod method) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(780);
  std::uniform_real_distribution<float> where(0.0f, 1000.0f);
  std::vector<Point3> records{{0, 0, 0}};
  std::vector<Zone> zones;
  for (int k = 0; k < n; ++k) {
    const int first = static_cast<int>(records.size()) + 1;
    records.push_back({where(rng), where(rng), 0});
    records.push_back({where(rng), where(rng), 0});
    zones.push_back({first, first + 1, k + 1, 1});
  }
  const RecordXY xy = [&](int r, float& x, float& y) {
    x = records[static_cast<std::size_t>(r - 1)].x;
    y = records[static_cast<std::size_t>(r - 1)].y;
  };
  for (auto _ : state) benchmark::DoNotOptimize(zone_tour(zones, xy, method));
  state.counters["per_zone"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_TourLiteral(benchmark::State& s) { tour(s, SortMethod::literal); }
void BM_TourFast(benchmark::State& s) { tour(s, SortMethod::fast); }
BENCHMARK(BM_TourLiteral)->Arg(25)->Arg(50)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TourFast)->Arg(25)->Arg(50)->Arg(99)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_JumpSortLiteral(benchmark::State& s) { jump_sort(s, SortMethod::literal); }
void BM_JumpSortFast(benchmark::State& s) { jump_sort(s, SortMethod::fast); }
BENCHMARK(BM_JumpSortLiteral)->Arg(25)->Arg(50)->Arg(99)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpSortFast)->Arg(25)->Arg(50)->Arg(99)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
