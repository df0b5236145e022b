// restloop curve building of one pass on generated boundary lists, over doubling sizes: the
// boundary of a rectangular rest zone n spacings wide and n/2 high (X-family points on the lines
// x = 0..n at the bottom and top, Y-family points on the lines y = 0..n/2 at the left and right),
// each list sorted, then the isolated-point drop and the following of every curve. The searches
// are window scans started by bisection, so the cost should grow about as n log n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "programs/restloop/curve_building.h"
#include "programs/restloop/pass_curves.h"

namespace {

namespace rl = kvx::restloop;

rl::BoundaryLists ring(int n) {
  rl::BoundaryLists lists;
  const float h = static_cast<float>(n / 2);
  for (int i = 0; i <= n; ++i) {
    const float x = static_cast<float>(i);
    lists.list(1).push_back({x, 0.0f, 0.0f});
    lists.list(2).push_back({x, h, 0.0f});
  }
  for (int j = 0; j <= n / 2; ++j) {
    const float y = static_cast<float>(j);
    lists.list(3).push_back({0.0f, y, 0.0f});
    lists.list(4).push_back({static_cast<float>(n), y, 0.0f});
  }
  return lists;
}

void BM_CurveBuilding(benchmark::State& state) {
  const rl::BoundaryLists lists = ring(static_cast<int>(state.range(0)));
  std::size_t written = 0;
  for (auto _ : state) {
    rl::BoundaryLists work = lists;
    rl::sort_boundary_lists(work);
    rl::BoundaryStore store = rl::make_boundary_store(work);
    rl::reset_point_flags(store);
    for (int l = 1; l <= 4; ++l) rl::drop_isolated_points(l, store, 3, 1.0f, false);
    std::int32_t found = 0;
    const std::vector<kvx::Point3> out = rl::follow_pass_curves(store, 1.0f, found);
    written = out.size();
    benchmark::DoNotOptimize(written);
  }
  state.counters["points"] = static_cast<double>(3 * state.range(0) + 4);
  state.counters["records"] = static_cast<double>(written);
}
BENCHMARK(BM_CurveBuilding)
    ->RangeMultiplier(2)
    ->Range(1 << 8, 1 << 16)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
