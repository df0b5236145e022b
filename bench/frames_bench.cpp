// Cost of turning point arrays through a frame into the computation frame: the array transform
// (one plain loop over the triples) against the same points sent one by one through the
// single-point form. The argument is the number of points, doubled from run to run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <vector>

#include "services/frames/frames.h"

namespace {

// CALCUL: a turn about z and a shift; MACHINE (frame 2) stays the identity of a zone without
// transfo.dat.
void define_frames() {
  static bool done = false;
  if (done) return;
  done = true;
  ::setenv("KVXZONE", "/nonexistent-kvx-bench-zone", 1);
  kvx::Matrix4 m = kvx::identity_matrix();
  m[0] = m[5] = std::cos(0.3f);
  m[1] = std::sin(0.3f);
  m[4] = -m[1];
  m[12] = 10.0f;
  kvx::Matrix4 minv;
  kvx::invert_matrix(m, minv);
  kvx::set_frame_matrices(kvx::kFrameCalcul, m, minv);
}

std::vector<float> make_points(std::size_t n) {
  std::vector<float> xyz(3 * n);
  for (std::size_t i = 0; i < xyz.size(); ++i) xyz[i] = static_cast<float>(i % 977);
  return xyz;
}

void BM_FramePointsArray(benchmark::State& state) {
  define_frames();
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<float> xyz = make_points(n);
  for (auto _ : state) {
    kvx::frame_points_to_calcul(kvx::kFrameMachine, n, xyz);
    kvx::frame_points_from_calcul(kvx::kFrameMachine, n, xyz);
    benchmark::DoNotOptimize(xyz.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * state.range(0));
}
BENCHMARK(BM_FramePointsArray)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);

void BM_FramePointsOneByOne(benchmark::State& state) {
  define_frames();
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<float> xyz = make_points(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      kvx::VecRef p(&xyz[3 * i], 3);
      kvx::frame_to_calcul(kvx::kFrameMachine, p);
      kvx::frame_from_calcul(kvx::kFrameMachine, p);
    }
    benchmark::DoNotOptimize(xyz.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * state.range(0));
}
BENCHMARK(BM_FramePointsOneByOne)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);

}  // namespace

BENCHMARK_MAIN();
