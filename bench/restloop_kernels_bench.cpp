// restloop's kernels over doubling sizes: the record sort on boundary lists full of ties (every
// point of a section line shares its key), beside std::stable_sort as the floor, and the point
// reduction of straight and zig-zag polylines (span 40, the tolerance of the previous curves).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "programs/restloop/point_reduction.h"
#include "programs/restloop/record_sorts.h"

namespace {

using kvx::Point3;

// Boundary points on section lines 0.5 apart: about 64 points per line.
std::vector<Point3> boundary_points(int n) {
  std::mt19937 rng(7);
  std::vector<Point3> p(static_cast<std::size_t>(n));
  for (auto& q : p)
    q = {0.5f * static_cast<float>(rng() % static_cast<unsigned>(std::max(1, n / 64))),
         static_cast<float>(rng() % 100000) * 0.01f, 0.0f};
  return p;
}

void BM_SortRecords3(benchmark::State& state) {
  const auto input = boundary_points(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto p = input;
    kvx::restloop::sort_records3(p, 1, static_cast<int>(p.size()), 1);
    benchmark::DoNotOptimize(p.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortRecords3)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->Complexity();

void BM_StdStableSortFloor(benchmark::State& state) {
  const auto input = boundary_points(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto p = input;
    std::stable_sort(p.begin(), p.end(),
                     [](const Point3& a, const Point3& b) { return a.x < b.x; });
    benchmark::DoNotOptimize(p.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StdStableSortFloor)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->Complexity();

void BM_ReducePoints(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool zigzag = state.range(1) != 0;
  std::vector<Point3> input;
  for (int i = 0; i < n; ++i)
    input.push_back({static_cast<float>(i), zigzag ? static_cast<float>(i % 2) : 0.0f, 0.0f});
  for (auto _ : state) {
    auto p = input;
    benchmark::DoNotOptimize(kvx::restloop::reduce_points(p, n, 0.015f, 40));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ReducePoints)
    ->ArgsProduct({benchmark::CreateRange(1 << 10, 1 << 18, 2), {0, 1}})
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
