// The spheres of a skinenv band: the run of interior spheres found by bisection is the one the
// literal test of every sphere finds.
#include "programs/skinenv/skin_bands.h"

#include <gtest/gtest.h>

#include <random>

namespace kvx::skinenv {
namespace {

// Checks that the quick ways of building a band and cutting a line give what the exhaustive ways
// give. Two tests open the same band with both move methods and compare the stored spheres; the
// third cuts and writes the lines of one band along both routes and compares circles and profiles.
// Equality is exact, order included, with no tolerance. The set-up built here turns xmax and ymax
// 50 with step 0.5 into 50.25, hence the 50.25f passed as the end of the profile range.
SkinSetup setup_of(int sens) {
  SkinParameters par;
  par.xmin = 0;
  par.ymin = 0;
  par.xmax = 50;
  par.ymax = 50;
  par.p = 0.5f;
  par.z = -5;
  par.r = 1;
  par.sens = sens;
  return make_skin_setup(par);
}

void expect_same_spheres(const SkinBand& a, const SkinBand& b) {
  // A size mismatch leaves this helper before the loop can index past the shorter list, but does
  // not end the calling test.
  ASSERT_EQ(a.spheres.size(), b.spheres.size());
  for (std::size_t i = 0; i < a.spheres.size(); ++i) {
    EXPECT_EQ(a.spheres[i].x, b.spheres[i].x) << i;
    EXPECT_EQ(a.spheres[i].y, b.spheres[i].y) << i;
    EXPECT_EQ(a.spheres[i].z, b.spheres[i].z) << i;
  }
}

TEST(SkinBand, BisectedSphereRunsEqualTheLiteralTestOnRandomClouds) {
  std::mt19937 rng(24);
  std::uniform_real_distribution<float> coord(-80.0f, 130.0f);
  std::uniform_real_distribution<float> step(-3.0f, 3.0f);
  for (int sens : {0, 1}) {
    const SkinSetup setup = setup_of(sens);
    for (int round = 0; round < 20; ++round) {
      envelope::ToolpathChains cloud;
      Point3 p{coord(rng), coord(rng), step(rng)};
      for (int i = 0; i < 300; ++i) {
        // Mostly short hops, now and then a long jump across the windows, a lift, a repeat.
        const int kind = static_cast<int>(rng() % 10);
        // Of the ten kinds, 1 ends the chain so that the same point starts the next one, 2 adds
        // the point again as a move of zero length, and 3 to 9 hop.
        if (kind == 0) {
          p = {coord(rng), coord(rng), step(rng)};
        } else if (kind == 1) {
          cloud.end_chain();
        } else if (kind != 2) {
          p = {p.x + step(rng), p.y + step(rng), p.z + step(rng)};
        }
        cloud.add_point(p);
      }
      cloud.end_chain();
      for (float t : {0.0f, 49.5f}) {
        const SkinBand lit = open_band(setup, cloud, t, 0, 50.25f, MoveMethod::literal);
        const SkinBand fast = open_band(setup, cloud, t, 0, 50.25f, MoveMethod::bisection);
        expect_same_spheres(lit, fast);
      }
    }
  }
}

TEST(SkinBand, MoveLongerThanAMillionIsAShortMoveWithOnlyItsSpheresInTheWindows) {
  // From far outside to far outside across the band: the interior spheres are found without
  // visiting the millions of candidates, and the literal test finds the same ones.
  const SkinSetup setup = setup_of(1);
  envelope::ToolpathChains cloud;
  cloud.add_point({-2000000.0f, 10.0f, 0.0f});
  cloud.add_point({2000000.0f, 10.0f, 0.0f});
  cloud.end_chain();
  const SkinBand fast = open_band(setup, cloud, 10.0f, 0, 50.25f, MoveMethod::bisection);
  ASSERT_GT(fast.spheres.size(), 2u);
  // The last two spheres are skipped: they are the ends of the move, stored although they lie
  // 2000000 away. The bounds are the range 0 to 50.25 widened by the ball radius 1 + 0.02.
  for (std::size_t i = 0; i + 2 < fast.spheres.size(); ++i) {
    EXPECT_GE(fast.spheres[i].x, -1.02f);
    EXPECT_LE(fast.spheres[i].x, 51.27f);
  }
  const SkinBand lit = open_band(setup, cloud, 10.0f, 0, 50.25f, MoveMethod::literal);
  expect_same_spheres(lit, fast);
}

TEST(SkinLine, IndexedCutsGiveTheLiteralCircleSectionsAndProfilesOnRandomClouds) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-5.0f, 55.0f);
  std::uniform_real_distribution<float> hop(-0.6f, 0.6f);
  const envelope::LimitContour contour{{{5, 5}, {45, 5}, {45, 45}, {5, 45}, {5, 5}}};
  for (int sens : {0, 1}) {
    const SkinSetup setup = setup_of(sens);
    const SkinLimit limit = index_skin_limit(setup, contour);
    envelope::ToolpathChains cloud;
    Point3 p{coord(rng), coord(rng), 0.0f};
    for (int i = 0; i < 3000; ++i) {
      if (rng() % 50 == 0) {
        cloud.end_chain();
        p = {coord(rng), coord(rng), hop(rng)};
      } else {
        p = {p.x + hop(rng), p.y + hop(rng), p.z + 0.2f * hop(rng)};
      }
      cloud.add_point(p);
    }
    cloud.end_chain();
    const SkinBand band = open_band(setup, cloud, 0.0f, 0.0f, 50.25f);
    SkinLineWork lit, fast;
    // One band serves all 100 lines, 0 to 49.5. Both work spaces are reused from line to line, so
    // leftovers of an earlier line would show as a difference.
    for (float t = 0.0f; t < 50.0f; t += 0.5f) {
      cut_line(setup, band, limit, t, lit, CutMethod::literal, LimitMethod::literal);
      cut_line(setup, band, limit, t, fast, CutMethod::indexed);
      ASSERT_EQ(lit.sweep.circles.size(), fast.sweep.circles.size()) << t;
      for (std::size_t i = 0; i < lit.sweep.circles.size(); ++i) {
        EXPECT_EQ(lit.sweep.circles[i].p, fast.sweep.circles[i].p);
        EXPECT_EQ(lit.sweep.circles[i].radius, fast.sweep.circles[i].radius);
      }
      // The circles are compared before this because write_line takes the sweep by mutable
      // reference. Limit segments are not compared directly; a difference in them can show only
      // through the profiles.
      const envelope::ProfileLine a = write_line(setup, t, 0.0f, 50.25f, lit.sweep);
      const envelope::ProfileLine b = write_line(setup, t, 0.0f, 50.25f, fast.sweep);
      ASSERT_EQ(a.points.s, b.points.s) << t;
      ASSERT_EQ(a.points.h, b.points.h) << t;
    }
  }
}

}  // namespace
}  // namespace kvx::skinenv
