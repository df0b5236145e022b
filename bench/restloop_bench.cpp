// restloop curve building and whole multi-pass jobs on generated data.
//
// BM_CurveBuilding: curve building of one pass on generated boundary lists, over doubling sizes:
// the boundary of a rectangular rest zone n spacings wide and n/2 high (X-family points on the
// lines x = 0..n at the bottom and top, Y-family points on the lines y = 0..n/2 at the left and
// right), each list sorted, then the isolated-point drop and the following of every curve.
//
// BM_Job: a whole job of passes (nibbling, curve building, chaining, until a pass starts no
// curve) on an n x n grid of tiles held in memory (the tile files are not read: the grid marks
// no cell to load), each tile a square of side 20 with both families of section lines 0.5 apart
// and points 0.5 apart along them, R = 1. The curves of pass 1 are one square of side 10 in the
// middle of every tile, so that every pass cuts rings around them inwards and outwards until the
// tiles are used up. The counters give the boundary points of all passes and the time per
// boundary point per pass, for the whole job and for curve building and chaining alone; the
// literal variant runs every phase with the literal scans.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "programs/restloop/chaining.h"
#include "programs/restloop/curve_building.h"
#include "programs/restloop/pass_curves.h"
#include "programs/restloop/tile_pass.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/protocol/open_by_pattern.h"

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

void BM_CurveBuilding(benchmark::State& state, bool indexed) {
  const rl::BoundaryLists lists = ring(static_cast<int>(state.range(0)));
  std::size_t written = 0;
  for (auto _ : state) {
    rl::BoundaryLists work = lists;
    rl::sort_boundary_lists(work);
    rl::BoundaryStore store = rl::make_boundary_store(work);
    rl::reset_point_flags(store);
    std::optional<rl::BoundaryIndex> index;
    if (indexed) index.emplace(rl::make_pass_index(store, 1.0f));
    rl::BoundaryIndex* ix = index ? &*index : nullptr;
    for (int l = 1; l <= 4; ++l) rl::drop_isolated_points(l, store, 3, 1.0f, false, ix);
    std::int32_t found = 0;
    const std::vector<kvx::Point3> out = rl::follow_pass_curves(store, 1.0f, found, ix);
    written = out.size();
    benchmark::DoNotOptimize(written);
  }
  state.counters["points"] = static_cast<double>(3 * state.range(0) + 4);
  state.counters["records"] = static_cast<double>(written);
}
BENCHMARK_CAPTURE(BM_CurveBuilding, indexed, true)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurveBuilding, literal, false)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Unit(benchmark::kMillisecond);

constexpr float kSide = 20.0f;
constexpr float kSpacing = 0.5f;

// The job's starting state: tiles, parameters, and the files of the work zone.
rl::PassState job_state(int cells, const std::string& dir) {
  rl::PassState s;
  s.params.spacing = kSpacing;
  s.params.radius = 1.0f;
  s.params.radius_sq = 1.0f;
  s.params.short_segment_limit = 0.08f;
  s.params.reduction_tolerance = 0.01f;
  s.params.tmp_dir = dir;
  s.params.residue = dir + "/residu.tmp";
  rl::TileGrid& g = s.tiles.grid;
  g.side = kSide;
  g.ni = g.nj = cells;
  rl::clear_grid(g, -1);
  s.tiles.tile_list = s.tiles.lists.create_record_list();
  const kvx::Point3 marker{99999.0f, 99999.0f, 99999.0f};
  for (int j = 1; j <= cells; ++j) {
    for (int i = 1; i <= cells; ++i) {
      std::vector<kvx::Point3> x, y;
      const float cx = static_cast<float>(i - 1) * kSide, cy = static_cast<float>(j - 1) * kSide;
      for (float a = 0.25f; a < kSide; a += kSpacing) {
        for (float b = 0.0f; b < kSide; b += kSpacing) x.push_back({cx + a, cy + b, 0.0f});
        x.push_back(marker);
        for (float b = 0.0f; b < kSide; b += kSpacing) y.push_back({cx + b, cy + a, 0.0f});
        y.push_back(marker);
      }
      s.tiles.lists.append_record(
          s.tiles.tile_list, {s.tiles.lists.make_point_list(x), s.tiles.lists.make_point_list(y),
                              static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 0});
    }
  }
  return s;
}

// c0: one closed square of side 10 in the middle of every tile, points 1 apart; residu.tmp
// without points.
void write_first_curves(int cells, const std::string& dir) {
  const int unit = kvx::free_unit();
  int status = 0;
  kvx::open_unformatted(unit, dir + "/c0", 2, status);
  kvx::numio::write_record(unit, {0.0f, std::int32_t{0}, std::int32_t{0}});
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const float x0 = static_cast<float>(i) * kSide + 5.0f;
      const float y0 = static_cast<float>(j) * kSide + 5.0f;
      auto put = [&](float x, float y) { kvx::numio::write_record(unit, {x, y, 0.0f}); };
      for (int k = 0; k < 10; ++k) put(x0 + static_cast<float>(k), y0);
      for (int k = 0; k < 10; ++k) put(x0 + 10.0f, y0 + static_cast<float>(k));
      for (int k = 0; k < 10; ++k) put(x0 + 10.0f - static_cast<float>(k), y0 + 10.0f);
      for (int k = 0; k <= 10; ++k) put(x0, y0 + 10.0f - static_cast<float>(k));
      kvx::numio::write_record(unit, {99999.0f, 99999.0f, 1.0f});
    }
  }
  kvx::numio::close(unit);
  kvx::open_unformatted(unit, dir + "/residu.tmp", 2, status);
  kvx::numio::write_record(unit, {2.0f, std::int32_t{0}});
  kvx::numio::close(unit);
}

void BM_Job(benchmark::State& state, bool indexed) {
  const int cells = static_cast<int>(state.range(0));
  std::string dir = (std::filesystem::temp_directory_path() / "rlbenchXXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  setenv("KVXTMPDIR", dir.c_str(), 1);
  const rl::PassState input = job_state(cells, dir);
  double boundary = 0.0;
  double passes = 0.0;
  double curve_seconds = 0.0;
  double job_seconds = 0.0;
  // The console lines of the passes go to /dev/null.
  const int console = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    state.PauseTiming();
    write_first_curves(cells, dir);
    rl::PassState s = input;
    s.indexed = indexed;
    boundary = passes = curve_seconds = 0.0;
    dup2(null, 1);
    state.ResumeTiming();
    const auto job_start = std::chrono::steady_clock::now();
    for (s.pass = 2;; ++s.pass) {
      rl::run_tile_pass(s);
      for (int l = 1; l <= 4; ++l) boundary += static_cast<double>(s.boundary.list(l).size());
      passes += 1.0;
      const auto t0 = std::chrono::steady_clock::now();
      const std::string name = rl::build_pass_curves(s, indexed);
      rl::chain_curves(s.params, name, indexed);
      curve_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (s.params.curve_found == 0) break;
    }
    job_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job_start).count();
    state.PauseTiming();
    std::fflush(stdout);
    dup2(console, 1);
    state.ResumeTiming();
  }
  close(null);
  close(console);
  std::filesystem::remove_all(dir);
  state.counters["passes"] = passes;
  state.counters["boundary_points"] = boundary;
  // Per boundary point of a pass: the job's time over the boundary points of all its passes.
  state.counters["job_ns_per_point"] = 1e9 * job_seconds / boundary;
  state.counters["curves_ns_per_point"] = 1e9 * curve_seconds / boundary;
}

BENCHMARK_CAPTURE(BM_Job, indexed, true)
    ->Arg(10)
    ->Arg(18)
    ->Arg(32)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Job, literal, false)
    ->Arg(10)
    ->Arg(18)
    ->Arg(32)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
