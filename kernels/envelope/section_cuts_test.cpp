// Section cuts of spheres and patch quads, and the stop when a line holds too many segments.
#include "kernels/envelope/section_cuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernels/envelope/envelope_test_support.h"
#include "progsvc/numio/text_records.h"

namespace kvx::envelope {
namespace {

TEST(SphereCut, TableOfCases) {
  struct Case {
    Sphere s;
    float R2, t;
    int direction;
    bool kept;
    CircleSection c;
    const char* why;
  };
  const float r075 = std::sqrt(0.75f);
  const Case cases[] = {
      {{10.999f, 4, 7, 1}, 0, 10, 0, false, {}, "ball 0.999 from the plane: reach 0.995"},
      {{9.001f, 4, 7, 1}, 0, 10, 0, false, {}, "the same on the other side"},
      {{10.5f, 4, 7, 1}, 0, 10, 0, true, {4, 6.99f, r075, 0}, "ball 0.5 away, 0.01 below"},
      {{3, 10.5f, 7, 1}, 0, 10, 1, true, {3, 6.99f, r075, 0}, "lines at constant y"},
      {{3, 10.5f, 7, 1}, 0, 10, 0, false, {}, "the same sphere, far from x = 10"},
      {{12.5f, 4, 7, 1}, 2, 10, 0, true, {4, 7, 1, 6.25f}, "torus: reach R2 + r, centre height"},
      {{13.0f, 4, 7, 1}, 2, 10, 0, false, {}, "torus 3.0 from the plane: reach 2.995"},
      {{12.5f, 4, 7, 1}, -2, 10, 0, false, {}, "negative R2 is a ball: reach r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<CircleSection> out;
    cut_spheres(std::span<const Sphere>(&c.s, 1), c.R2, c.t, c.direction, out);
    ASSERT_EQ(out.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    EXPECT_FLOAT_EQ(out[0].p, c.c.p);
    EXPECT_FLOAT_EQ(out[0].zc, c.c.zc);
    EXPECT_FLOAT_EQ(out[0].radius, c.c.radius);
    EXPECT_FLOAT_EQ(out[0].d2, c.c.d2);
  }
}

TEST(SphereCut, AppendsInSphereOrder) {
  const Sphere s[] = {{0.2f, 1, 0, 1}, {5, 2, 0, 1}, {-0.3f, 3, 0, 1}};
  std::vector<CircleSection> out = {{99, 99, 99, 99}};
  cut_spheres(s, 0.0f, 0.0f, 0, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].p, 1.0f);
  EXPECT_EQ(out[2].p, 3.0f);
}

// One quad: row 1 points 0 and 1, row 2 points 2 and 3; corners P00 = 0, P01 = 1, P11 = 3,
// P10 = 2. Given as (across, along, height) per corner in that order.
struct Quad {
  float u[4], w[4], z[4];
};

std::vector<Segment> cut_quad(const Quad& q, float t) {
  // grid order: P00, P01, P10, P11
  const float across[] = {q.u[0], q.u[1], q.u[3], q.u[2]};
  const float along[] = {q.w[0], q.w[1], q.w[3], q.w[2]};
  const float height[] = {q.z[0], q.z[1], q.z[3], q.z[2]};
  std::vector<Segment> out;
  cut_patches({2, 2, 0}, t, across, along, height, out, 400000);
  return out;
}

TEST(PatchCut, TableOfQuads) {
  struct Case {
    Quad q;
    float t;
    int count;
    Segment g;
    const char* why;
  };
  const Case cases[] = {
      {{{0, 0, 2, 2}, {0, 1, 1, 0}, {0, 0, 4, 4}},
       1,
       1,
       {1, 2, 0, 2},
       "crossed: P01-P11 at along 1, P10-P00 at along 0, heights halfway"},
      {{{2, 2, 3, 3}, {0, 1, 1, 0}, {0, 0, 0, 0}}, 1, 0, {}, "wholly on one side"},
      {{{1, 1, 3, 3}, {0, 1, 1, 0}, {0, 0, 0, 0}},
       1,
       0,
       {},
       "an edge on the plane: its corners are taken 0.001 beyond, no crossing"},
      {{{0, 2, 0, 2}, {0, 0, 2, 2}, {0, 0, 0, 8}},
       1,
       1,
       {0, 0, 2, 4},
       "twisted: 4 crossings, the least and the greatest along position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<Segment> out = cut_quad(c.q, c.t);
    ASSERT_EQ(static_cast<int>(out.size()), c.count);
    if (c.count == 0) continue;
    EXPECT_FLOAT_EQ(out[0].a, c.g.a);
    EXPECT_FLOAT_EQ(out[0].za, c.g.za);
    EXPECT_FLOAT_EQ(out[0].b, c.g.b);
    EXPECT_FLOAT_EQ(out[0].zb, c.g.zb);
  }
}

// A corner on the plane counts as lying 0.001 beyond it: the crossings are interpolated from the
// nudged corner.
TEST(PatchCut, CornerOnThePlaneIsNudgedBeyondIt) {
  // P00 on the plane, the other corners below it: crossings on P00-P01 and P10-P00.
  const Quad q{{5, 4, 4, 4}, {0, 1, 1, 0}, {10, 0, 0, 0}};
  const std::vector<Segment> out = cut_quad(q, 5.0f);
  ASSERT_EQ(out.size(), 1u);
  const float f = (5.0f - 5.001f) / (4.0f - 5.001f);
  EXPECT_FLOAT_EQ(out[0].a, 0.0f + f * (1.0f - 0.0f));
  EXPECT_FLOAT_EQ(out[0].za, 10.0f + f * (0.0f - 10.0f));
  EXPECT_FLOAT_EQ(out[0].b, 0.0f);
  EXPECT_FLOAT_EQ(out[0].zb, 10.0f + f * (0.0f - 10.0f));
  // A corner 0.0009 off the plane is nudged too; one 0.0011 off is not.
  const Quad near{{5.0009f, 4, 4, 4}, {0, 1, 1, 0}, {10, 0, 0, 0}};
  EXPECT_FLOAT_EQ(cut_quad(near, 5.0f)[0].za, out[0].za);
  const Quad off{{5.0011f, 4, 4, 4}, {0, 1, 1, 0}, {10, 0, 0, 0}};
  EXPECT_NE(cut_quad(off, 5.0f)[0].za, out[0].za);
}

TEST(PatchCut, LinesAtConstantYSwapTheAxes) {
  PatchGrid grid;
  // A level patch along x at y = 0..1: points (x, y, z).
  grid.x = {0, 0, 10, 10};
  grid.y = {0, 1, 0, 1};
  grid.z = {1, 2, 1, 2};
  std::vector<Segment> at_x, at_y;
  cut_patch_grid({2, 2, 0}, 4.0f, 0, grid, at_x, 400000);
  ASSERT_EQ(at_x.size(), 1u);
  EXPECT_FLOAT_EQ(std::min(at_x[0].a, at_x[0].b), 0.0f);
  EXPECT_FLOAT_EQ(std::max(at_x[0].a, at_x[0].b), 1.0f);
  cut_patch_grid({2, 2, 0}, 0.5f, 1, grid, at_y, 400000);
  ASSERT_EQ(at_y.size(), 1u);
  EXPECT_FLOAT_EQ(std::min(at_y[0].a, at_y[0].b), 0.0f);
  EXPECT_FLOAT_EQ(std::max(at_y[0].a, at_y[0].b), 10.0f);
  EXPECT_FLOAT_EQ(at_y[0].za, 1.5f);
}

using SegmentLimitTest = testing::EnvelopeStopTest;

// A line may hold one segment less than the limit; the cut that reaches it stops the run after
// printing its items once on the console (nothing waits for input: stdin is an open empty pipe).
TEST_F(SegmentLimitTest, ReachingTheSegmentLimitStopsWithLr) {
  PatchGrid grid;
  for (int i = 0; i < 5; ++i) {  // a row of 5 points: 4 quads, each crossed by x = 5
    grid.x.push_back(0);
    grid.y.push_back(static_cast<float>(i));
    grid.z.push_back(0);
  }
  for (int i = 0; i < 5; ++i) {
    grid.x.push_back(10);
    grid.y.push_back(static_cast<float>(i));
    grid.z.push_back(0);
  }
  std::vector<Segment> fits;
  cut_patch_grid({5, 2, 0}, 5.0f, 0, grid, fits, 5);
  EXPECT_EQ(fits.size(), 4u);
  const testing::StopRun r = run_stop([&] {
    std::vector<Segment> out;
    cut_patch_grid({5, 2, 0}, 5.0f, 0, grid, out, 3);
  });
  EXPECT_EQ(r.code, 0);
  std::string items;
  for (const std::string& rec :
       numio::list_records({"lrdim", 3, 3, "to many points call your support", 5.0f})) {
    items += rec.substr(1);
  }
  EXPECT_NE(r.out.find(items), std::string::npos) << r.out;
  EXPECT_EQ(count_of(r.out, "lrdim"), 1) << r.out;
  EXPECT_NE(r.report.find("Error number  100 : lr"), std::string::npos) << r.report;
  EXPECT_TRUE(r.error_file);
}

// skinenv: at most 149,999 segments on any line, at most 300,000 circle sections on a line at
// constant x; the circle stop prints the circle count with the segment limit 150000.
TEST_F(SegmentLimitTest, LineLimitsOfSkin) {
  const Capacities skin = Capacities::skin();
  check_line_limits(skin, 149999, 300000, 0, 1.0f);
  check_line_limits(skin, 149999, 900000, 1, 1.0f);
  check_line_limits(Capacities::stock(), 399999, 900000, 0, 1.0f);
  const char* kSupport = "to many points call your support";
  struct Case {
    std::int64_t segments, circles;
    int sens;
    std::int32_t shown;
  };
  for (const Case& c : {Case{150000, 0, 1, 150000}, Case{10, 300001, 0, 300001}}) {
    SCOPED_TRACE(c.shown);
    std::filesystem::remove(dir_ / "erreur.tmp");
    const testing::StopRun r =
        run_stop([&] { check_line_limits(skin, c.segments, c.circles, c.sens, 4.0f); });
    std::string items;
    for (const std::string& rec : numio::list_records({"lrdim", c.shown, 150000, kSupport, 4.0f})) {
      items += rec.substr(1);
    }
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(items), std::string::npos) << r.out;
    EXPECT_NE(r.report.find(" Error number  100 : lr\r\n"), std::string::npos) << r.report;
  }
}

}  // namespace
}  // namespace kvx::envelope
