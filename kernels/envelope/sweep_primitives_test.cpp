// Spheres, patches and their headers, the move frame, the cross-section thinning and the move
// window test.
#include "kernels/envelope/sweep_primitives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernels/envelope/section_cuts.h"
#include "kernels/envelope/tool_constants.h"

namespace kvx::envelope {
namespace {

TEST(MoveWindow, TableOfCases) {
  // Across window [0, 10]; y range [100, 200]; x range [-50, -40].
  struct Case {
    float qx, qy, px, py;
    int sens;
    bool reaches;
    const char* why;
  };
  const Case cases[] = {
      {5, 150, 6, 160, 0, true, "inside both"},
      {0, 100, 0, 100, 0, true, "on the low bounds: bounds are inside"},
      {10, 200, 10, 200, 0, true, "on the high bounds"},
      {-1, 150, -2, 160, 0, false, "both ends below the across window"},
      {11, 150, 12, 160, 0, false, "both ends above the across window"},
      {-1, 150, 11, 160, 0, true, "ends on both sides of the across window"},
      {5, 99, 6, 98, 0, false, "both ends below the y range"},
      {5, 99, 6, 201, 0, true, "y ends on both sides"},
      // sens 1: x against the x range, y against the across window
      {-45, 5, -44, 6, 1, true, "sens 1 inside"},
      {5, 150, 6, 160, 1, false, "sens 1: x outside the x range"},
      {-45, 11, -44, 12, 1, false, "sens 1: y above the across window"},
      {-45, -1, -44, 11, 1, true, "sens 1: y on both sides"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(check_move_window(c.qx, c.qy, c.px, c.py, 0, 10, 100, 200, -50, -40, c.sens),
              c.reaches);
  }
}

TEST(MoveFrame, TableOfCases) {
  const float k = 1.0f / std::sqrt(2.0f);
  struct Case {
    Point3 Q, P;
    bool ok;
    Point3 U, V;
    const char* why;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, true, {0, 0, 1}, {0, 1, 0}, "level along x"},
      {{0, 0, 0}, {0, 10, 0}, true, {0, 0, 1}, {-1, 0, 0}, "level along y"},
      {{0, 0, 0}, {1, 0, 1}, true, {-k, 0, k}, {0, 1, 0}, "rising 45 degrees: U tilts back"},
      {{0, 0, 0}, {1, 0, -1}, true, {k, 0, k}, {0, 1, 0}, "falling: U still points up"},
      {{0, 0, 0}, {0.005f, 0.0f, 3.0f}, false, {}, {}, "XY length 0.005: squared below 0.0001"},
      {{0, 0, 0}, {0.01f, 0.0f, 0.0f}, true, {0, 0, 1}, {0, 1, 0}, "XY length 0.01 has a frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const MoveFrame m = make_move_frame(c.Q, c.P);
    ASSERT_EQ(m.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_NEAR(m.U.x, c.U.x, 1e-6);
    EXPECT_NEAR(m.U.y, c.U.y, 1e-6);
    EXPECT_NEAR(m.U.z, c.U.z, 1e-6);
    EXPECT_NEAR(m.V.x, c.V.x, 1e-6);
    EXPECT_NEAR(m.V.y, c.V.y, 1e-6);
    EXPECT_NEAR(m.V.z, c.V.z, 1e-6);
  }
}

// The example of a ball tool with R1 = 0.96: rs = 1.0, 7 angles from 0 to 195.12 degrees.
TEST(MovePatch, LevelMoveOfABallTool) {
  const ToolConstants tc = derive_stock_tool(0.96f, 0.0f, 0.0f, true);
  PatchGrid grid;
  const PatchBuild b =
      build_move_patch(tc.angle_sin, tc.angle_cos, tc.R2, grid, {0, 0, 0}, {10, 0, 0}, tc.rs, true);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.points_per_row, 7);
  EXPECT_EQ(b.first, 0u);
  ASSERT_EQ(grid.size(), 14u);
  EXPECT_NEAR(grid.x[0], 0.0f, 1e-6);
  EXPECT_NEAR(grid.y[0], 1.0f, 1e-6);
  EXPECT_NEAR(grid.z[0], 0.0f, 1e-6);
  EXPECT_NEAR(grid.y[3], std::cos(3 * 32.52f * M_PI / 180), 1e-3);  // over the top
  EXPECT_NEAR(grid.z[3], std::sin(3 * 32.52f * M_PI / 180), 1e-3);
  EXPECT_NEAR(grid.y[6], -0.9654f, 1e-4);
  EXPECT_NEAR(grid.z[6], -0.2609f, 1e-4);
  // Row 2 is row 1 moved to the end.
  for (int i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(grid.x[7 + i], grid.x[i] + 10.0f);
    EXPECT_FLOAT_EQ(grid.y[7 + i], grid.y[i]);
    EXPECT_FLOAT_EQ(grid.z[7 + i], grid.z[i]);
  }
  EXPECT_NEAR(b.box.xmin, -0.1f, 1e-5);
  EXPECT_NEAR(b.box.xmax, 10.1f, 1e-5);
  EXPECT_NEAR(b.box.ymin, -1.0654f, 1e-4);
  EXPECT_NEAR(b.box.ymax, 1.1f, 1e-5);
  // The header carries the box, the row length and the first point.
  const PatchHeader h = patch_header(b.box, b.points_per_row, b.first);
  const PatchFields f = patch_fields(h);
  EXPECT_EQ(f.points_per_row, 7);
  EXPECT_EQ(f.rows, 2);
  EXPECT_EQ(f.first, 0u);
}

TEST(MovePatch, MoveWithoutFrameAppendsNothing) {
  const ToolConstants tc = derive_stock_tool(0.96f, 0.0f, 0.0f, true);
  PatchGrid grid;
  const PatchBuild b = build_move_patch(tc.angle_sin, tc.angle_cos, tc.R2, grid, {0, 0, 0},
                                        {0.005f, 0.0f, 10.0f}, tc.rs, true);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(grid.size(), 0u);
  EXPECT_EQ(b.box.xmin, 999999.0f);
  EXPECT_EQ(b.box.xmax, -999999.0f);
}

TEST(MovePatch, RisingMoveSectionStaysAtRightAnglesToTheMove) {
  const ToolConstants tc = derive_stock_tool(0.96f, 0.0f, 0.0f, true);
  PatchGrid grid;
  const Point3 Q{0, 0, 0}, P{3, 0, 4};  // direction (0.6, 0, 0.8)
  ASSERT_TRUE(build_move_patch(tc.angle_sin, tc.angle_cos, 0.0f, grid, Q, P, tc.rs, true).ok);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_NEAR(0.6f * grid.x[i] + 0.8f * grid.z[i], 0.0f, 1e-5) << i;
    EXPECT_NEAR(std::hypot(grid.x[i], std::hypot(grid.y[i], grid.z[i])), 1.0f, 1e-5) << i;
  }
  // The top of the section (angle 97.56 degrees, mostly along U) leans back against the move.
  EXPECT_LT(grid.x[3], 0.0f);
}

// A torus moves every section point out horizontally by R2, except a direction straight down.
TEST(MovePatch, TorusOffsetAndNoneStraightDown) {
  const float down_sin[] = {-1.0f, 0.0f};
  const float down_cos[] = {0.0f, 1.0f};
  PatchGrid grid;
  ASSERT_TRUE(
      build_move_patch(down_sin, down_cos, 3.0f, grid, {0, 0, 0}, {10, 0, 0}, 1.0f, false).ok);
  // Straight down: no horizontal part, no offset.
  EXPECT_NEAR(grid.y[0], 0.0f, 1e-6);
  EXPECT_NEAR(grid.z[0], -1.0f, 1e-6);
  // Sideways (along V): r + R2 out.
  EXPECT_NEAR(grid.y[1], 4.0f, 1e-6);
  EXPECT_NEAR(grid.z[1], 0.0f, 1e-6);
}

TEST(SectionThinning, StraightRowKeepsEveryTenthPoint) {
  std::vector<Point3> row;
  for (int i = 0; i <= 25; ++i) row.push_back({0.0f, static_cast<float>(i), 0.0f});
  thin_section_points(row, 0.005f);
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[0].y, 0.0f);
  EXPECT_EQ(row[1].y, 10.0f);
  EXPECT_EQ(row[2].y, 20.0f);
  EXPECT_EQ(row[3].y, 25.0f);
}

TEST(SectionThinning, KeepsTheCornerOfABend) {
  std::vector<Point3> row = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}};
  thin_section_points(row, 0.005f);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[1].x, 2.0f);
  EXPECT_EQ(row[1].y, 0.0f);
  std::vector<Point3> one = {{1, 2, 3}};
  thin_section_points(one, 0.005f);
  EXPECT_EQ(one.size(), 1u);
}

TEST(SectionThinning, TorusSectionIsThinnedOnlyWithTheFlag) {
  const ToolConstants tc = derive_stock_tool(0.2f, 5.0f, 0.0f, true);  // a flat tool
  PatchGrid thin, full;
  const PatchBuild a =
      build_move_patch(tc.angle_sin, tc.angle_cos, tc.R2, thin, {0, 0, 0}, {10, 0, 0}, tc.rs, true);
  const PatchBuild b = build_move_patch(tc.angle_sin, tc.angle_cos, tc.R2, full, {0, 0, 0},
                                        {10, 0, 0}, tc.rs, false);
  EXPECT_EQ(b.points_per_row, tc.angle_count);
  EXPECT_LE(a.points_per_row, b.points_per_row);
  // The end points of the section are kept.
  EXPECT_EQ(thin.y[0], full.y[0]);
  EXPECT_EQ(thin.y[static_cast<std::size_t>(a.points_per_row) - 1],
            full.y[static_cast<std::size_t>(b.points_per_row) - 1]);
}

TEST(ChordDeviation, SquaredDistanceToTheLine) {
  EXPECT_FLOAT_EQ(measure_chord_deviation({1, 2, 0}, {0, 0, 0}, {4, 0, 0}), 4.0f);
  EXPECT_FLOAT_EQ(measure_chord_deviation({9, 0, 3}, {0, 0, 0}, {4, 0, 0}), 9.0f);
  EXPECT_TRUE(std::isnan(measure_chord_deviation({1, 1, 1}, {2, 2, 2}, {2, 2, 2})));
}

TEST(PatchHeaders, DeferredMoveAndAcceptance) {
  const PatchHeader h = deferred_header({5, 1, 2}, {1, 7, 3}, 1.04f, 4.04f);
  EXPECT_FLOAT_EQ(h.f[0], 1 - 4.04f);
  EXPECT_FLOAT_EQ(h.f[1], 5 + 4.04f);
  EXPECT_FLOAT_EQ(h.f[2], 1 - 4.04f);
  EXPECT_FLOAT_EQ(h.f[3], 7 + 4.04f);
  EXPECT_EQ(deferred_start(h).x, 5.0f);
  EXPECT_EQ(deferred_end(h).y, 7.0f);
  EXPECT_EQ(h.f[10], 1.04f);
  const Capacities stock = Capacities::stock();
  EXPECT_TRUE(may_store_patch(99999, 295799, stock));
  EXPECT_FALSE(may_store_patch(100000, 0, stock));
  EXPECT_FALSE(may_store_patch(1, 295800, stock));
  EXPECT_FALSE(may_store_patch(1, 0, Capacities::skin()));
}

TEST(PatchHeaders, BoxReachesTheLine) {
  const PatchHeader h = patch_header({0, 10, 20, 30}, 7, 0);
  EXPECT_TRUE(header_reaches_line(h, 0.0f, 30.0f, 40.0f, 0));    // x = 0, range touches ymax
  EXPECT_FALSE(header_reaches_line(h, -0.1f, 0.0f, 100.0f, 0));  // x left of the box
  EXPECT_FALSE(header_reaches_line(h, 5.0f, 31.0f, 40.0f, 0));   // range beyond ymax
  EXPECT_TRUE(header_reaches_line(h, 25.0f, 10.0f, 12.0f, 1));   // y = 25, range touches xmax
  EXPECT_FALSE(header_reaches_line(h, 5.0f, 0.0f, 10.0f, 1));    // y below the box
}

// A row of more than 100 angles let the last stored patch run into the area where deferred moves
// were rebuilt for each line. The rebuild now has a grid of its own: the stored patches and their
// cuts stay as they were.
TEST(MovePatch, DeferredRebuildLeavesStoredPatchesIntact) {
  const ToolConstants tc = derive_stock_tool(1500.0f, 0.0f, 0.0f, true);
  ASSERT_GT(tc.angle_count, 100);
  const Capacities caps = Capacities::stock();
  // Earlier patches fill the grid up to just below the acceptance limit.
  PatchGrid grid;
  grid.x.assign(295790, 0.0f);
  grid.y.assign(295790, 0.0f);
  grid.z.assign(295790, 0.0f);
  std::vector<PatchHeader> headers;
  std::vector<PatchHeader> deferred;
  for (int m = 0; m < 20; ++m) {
    const Point3 Q{0.0f, static_cast<float>(m), 0.0f}, P{20000.0f, static_cast<float>(m), 5.0f};
    const std::int64_t k = static_cast<std::int64_t>(headers.size() + deferred.size()) + 1;
    if (deferred.empty() && may_store_patch(k, grid.size(), caps)) {
      const PatchBuild b =
          build_move_patch(tc.angle_sin, tc.angle_cos, tc.R2, grid, Q, P, tc.rs, true);
      ASSERT_TRUE(b.ok);
      headers.push_back(patch_header(b.box, b.points_per_row, b.first));
    } else {
      deferred.push_back(deferred_header(Q, P, tc.rs, tc.R2 + tc.rs));
    }
  }
  ASSERT_FALSE(deferred.empty());
  // The last patch reaches past point 296,000.
  EXPECT_GT(grid.size(), 296000u);
  const PatchGrid before = grid;
  std::vector<Segment> cut_before, cut_after;
  const PatchFields last = patch_fields(headers.back());
  cut_patch_grid(last, 100.0f, 0, grid, cut_before, caps.segments_per_line);
  PatchGrid rebuild;
  for (const PatchHeader& h : deferred) {
    const PatchBuild b = rebuild_deferred_move(h, tc.angle_sin, tc.angle_cos, tc.R2, rebuild);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.first, 0u);
    EXPECT_EQ(rebuild.size(), 2u * static_cast<std::size_t>(tc.angle_count));  // not thinned
  }
  EXPECT_EQ(grid.x, before.x);
  EXPECT_EQ(grid.y, before.y);
  EXPECT_EQ(grid.z, before.z);
  cut_patch_grid(last, 100.0f, 0, grid, cut_after, caps.segments_per_line);
  ASSERT_EQ(cut_after.size(), cut_before.size());
  for (std::size_t i = 0; i < cut_after.size(); ++i) {
    EXPECT_EQ(cut_after[i].a, cut_before[i].a);
    EXPECT_EQ(cut_after[i].zb, cut_before[i].zb);
  }
}

}  // namespace
}  // namespace kvx::envelope
