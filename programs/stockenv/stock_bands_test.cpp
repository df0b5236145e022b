// The indexed cuts against the literal ones, and the worker pool against one thread, on seeded
// random jobs: the same profiles, point for point and bit for bit, and the same line count.
#include "programs/stockenv/stock_bands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "programs/stockenv/line_loop.h"

namespace kvx::stockenv {
namespace {

struct RandomJob {
  StockParameters par;
  ToolpathChains paths[2];
};

RandomJob random_job(std::uint32_t seed, float R1, float R2, std::int32_t mode, std::int32_t sens) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-5.0f, 45.0f), z(-2.0f, 2.0f), step(-3.0f, 3.0f);
  // Jumps far beyond the window: patches reaching across most of a band, met by every line.
  std::uniform_real_distribution<float> far(-60.0f, 100.0f);
  std::uniform_int_distribution<int> kind(0, 9);
  RandomJob job;
  job.par = {R1, R2, 0.05f, 0.4f, 0.0f, 40.0f, 0.0f, 40.0f, -50.0f, mode, sens};
  for (ToolpathChains& c : job.paths) {
    for (int chain = 0; chain < 12; ++chain) {
      Point3 at{u(rng), u(rng), z(rng)};
      c.add_point(at);
      for (int i = 0; i < 120; ++i) {
        const int k = kind(rng);
        if (k == 0) {
          at = {far(rng), far(rng), z(rng)};  // a long move anywhere
        } else if (k == 1) {
          at.x += 0.05f * step(rng);  // a tiny move
        } else {
          at = {at.x + step(rng), at.y + step(rng), at.z + 0.2f * step(rng)};
        }
        c.add_point(at);
      }
      c.end_chain();
    }
  }
  return job;
}

struct LoopRun {
  std::vector<envelope::ProfileLine> lines;
  int cuts = 0;
};

LoopRun run(const RunSetup& setup, const RandomJob& job, CutMethod method, int threads) {
  LoopRun r;
  const LineSink sink{[&]() { ++r.cuts; },
                      [&](const envelope::ProfileLine& line) { r.lines.push_back(line); }};
  run_line_loop(
      setup,
      [&](ToolpathChains(&paths)[2]) {
        paths[0] = job.paths[0];
        paths[1] = job.paths[1];
      },
      LoopOptions{method, threads}, sink);
  return r;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

void expect_same(const LoopRun& a, const LoopRun& b) {
  ASSERT_EQ(a.cuts, b.cuts);
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (std::size_t k = 0; k < a.lines.size(); ++k) {
    EXPECT_EQ(a.lines[k].written, b.lines[k].written) << "line " << k;
    EXPECT_EQ(a.lines[k].t, b.lines[k].t) << "line " << k;
    EXPECT_TRUE(same_bits(a.lines[k].points.s, b.lines[k].points.s)) << "line " << k;
    EXPECT_TRUE(same_bits(a.lines[k].points.h, b.lines[k].points.h)) << "line " << k;
  }
}

struct Tool {
  const char* name;
  float R1, R2;
};

class IndexedCuts : public ::testing::TestWithParam<Tool> {};

TEST_P(IndexedCuts, GiveTheLiteralProfilesAtAnyThreadCount) {
  const Tool tool = GetParam();
  int seed = 11;
  for (std::int32_t mode : {0, -1}) {
    for (std::int32_t sens : {0, 1}) {
      for (bool small_stores : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << mode << " sens " << sens << " small " << small_stores);
        const RandomJob job =
            random_job(static_cast<std::uint32_t>(++seed), tool.R1, tool.R2, mode, sens);
        RunSetup setup = make_setup(job.par, false);
        if (small_stores) {
          // Few patch headers and a small grid: most long moves become deferred moves, rebuilt
          // for every line.
          setup.caps.patch_headers = 6;
          setup.caps.patch_grid_accept = 200;
        }
        const LoopRun literal = run(setup, job, CutMethod::literal, 1);
        EXPECT_GT(literal.lines.size(), 50u);
        expect_same(literal, run(setup, job, CutMethod::indexed, 1));
        expect_same(literal, run(setup, job, CutMethod::indexed, 4));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, IndexedCuts,
                         ::testing::Values(Tool{"ball", 1.0f, 0.0f}, Tool{"small_ball", 0.1f, 0.0f},
                                           Tool{"torus", 1.0f, 4.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The band opens 0.1 before its line and reaches W + 0.2 further; the windows reach R2 + rs
// beyond the band and the range.
TEST(StockBands, BandWindowsAndLineRange) {
  StockParameters par{2.0f, 5.0f, 0.0f, 0.5f, 0.0f, 300.0f, -1.0f, 7.0f, -9.0f, 0, 0};
  const RunSetup setup = make_setup(par, false);
  EXPECT_EQ(setup.band_width, 100.0f);
  EXPECT_FLOAT_EQ(setup.reach, 3.0f + 2.04f);
  ToolpathChains none[2];
  const Band band = open_band(setup, none, 10.0f, -1.0f, 7.0f);
  EXPECT_EQ(band.bs, 10.0f - 0.1f);
  EXPECT_EQ(band.be, band.bs + 100.0f + 0.2f);
  EXPECT_EQ(band.across_lo, band.bs - setup.reach);
  EXPECT_EQ(band.along_hi, 7.0f + setup.reach);
  EXPECT_TRUE(band.opens_at(band.be));
  EXPECT_TRUE(band.opens_at(band.bs));
  EXPECT_FALSE(band.opens_at(50.0f));
  EXPECT_EQ(progress_line_count(par), 600);
  par.xmax = 0.2f;
  EXPECT_EQ(progress_line_count(par), 1);
}

// Primitives of the moves of one band: a tiny move stores only its end sphere (even outside the
// windows), a joint shared by two moves is stored once, a long move is a patch.
TEST(StockBands, MovesBecomeSpheresAndPatches) {
  StockParameters par{1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 10.0f, 0.0f, 10.0f, -9.0f, 0, 0};
  const RunSetup setup = make_setup(par, false);
  ToolpathChains paths[2];
  // Far outside the windows: a tiny move (end sphere only), then a normal short move (nothing).
  for (Point3 p : {Point3{500, 500, 0}, Point3{500.05f, 500, 0}, Point3{501, 500, 0}}) {
    paths[0].add_point(p);
  }
  paths[0].end_chain();
  // Two short moves sharing the joint (1, 1), then a long move.
  for (Point3 p : {Point3{0, 1, 0}, Point3{1, 1, 0}, Point3{1, 2, 0}, Point3{9, 2, 0}}) {
    paths[1].add_point(p);
  }
  paths[1].end_chain();
  const Band band = open_band(setup, paths, 0.0f, 0.0f, 10.0f);
  // Chord step c = 2 sqrt(1.04^2 - 1.01^2) = 0.496: a move of 1 has INT(1 / c) = 2 interior
  // spheres. Spheres: 1 (tiny) + [Q, 2 inside, P] + [2 inside, P] + [P of the long move].
  ASSERT_EQ(band.spheres.size(), 1u + 4u + 3u + 1u);
  EXPECT_EQ(band.spheres[0].x, 500.05f);
  EXPECT_EQ(band.spheres[0].r, 1.04f);
  EXPECT_EQ(band.headers.size(), 1u);
  EXPECT_EQ(band.patch_count, 1u);
  EXPECT_EQ(band.deferred_count, 0u);
}

// With more than 100 angles a patch is more than 200 grid points, so the last patch stored
// (while the grid holds fewer than 295,800 points) can reach past point 296,000, where deferred
// moves used to be rebuilt for every line, overwriting it. The rebuilds have a grid of their own:
// low deferred moves under the line leave the profile of the patches exactly as it was.
TEST(StockBands, DeferredMoveRebuildsLeaveTheLastStoredPatchIntact) {
  // A ball whose patches of 2n points let the last one start below 295,800 and end past 296,000.
  float R1 = 330.0f;
  int n = 0;
  std::size_t patches = 0;
  for (; R1 < 2000.0f; R1 += 1.0f) {
    n = envelope::derive_stock_tool(R1, 0.0f, 0.0f, true).angle_count;
    const std::size_t row = 2 * static_cast<std::size_t>(n);
    patches = 295799 / row + 1;
    if ((patches - 1) * row + row - 1 >= 296000) break;
  }
  ASSERT_GT(n, 100);
  StockParameters par{R1,    0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, static_cast<float>(patches),
                      -9.0f, 0,    0};
  RandomJob plain;
  plain.par = par;
  for (std::size_t i = 0; i < patches; ++i) {
    const float y = static_cast<float>(i);
    const float z = i + 1 == patches ? 10.0f : 0.0f;  // the last patch lies on top
    plain.paths[0].add_point({-50.0f, y, z});
    plain.paths[0].add_point({50.0f, y, z});
    plain.paths[0].end_chain();
  }
  RandomJob with_deferred = plain;
  for (int i = 0; i < 20; ++i) {
    const float y = static_cast<float>(patches) - 5.0f + 0.5f * static_cast<float>(i);
    with_deferred.paths[1].add_point({-50.0f, y, -2000.0f});
    with_deferred.paths[1].add_point({50.0f, y, -2000.0f});
    with_deferred.paths[1].end_chain();
  }
  const RunSetup setup = make_setup(par, false);
  const Band band = open_band(setup, with_deferred.paths, 0.0f, par.ymin, par.ymax);
  EXPECT_EQ(band.patch_count, patches);
  EXPECT_EQ(band.deferred_count, 20u);
  EXPECT_GT(band.grid.size(), 296000u);
  const LoopRun a = run(setup, plain, CutMethod::indexed, 1);
  const LoopRun b = run(setup, with_deferred, CutMethod::indexed, 1);
  expect_same(a, b);
}

}  // namespace
}  // namespace kvx::stockenv
