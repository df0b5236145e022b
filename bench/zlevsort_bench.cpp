// zlevsort: clipping contours into 200 level bands and chaining open pieces, the literal methods
// beside the fast ones, over input sizes that double. Times per point (per piece for the
// chaining) show as the counter "per_point" ("per_piece").
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "programs/zlevsort/band_clipping.h"
#include "programs/zlevsort/piece_chaining.h"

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

}  // namespace

BENCHMARK_MAIN();
