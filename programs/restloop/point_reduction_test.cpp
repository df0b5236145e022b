/*
 * Runs polylines with known survivors through the reduction functions and compares which points
 * stay. Many inputs carry their index as x, so a result reads as a list of kept indices. The
 * whole-array calls work in place and return the kept count, while the range call appends to an
 * output vector and can run backwards.
 */
#include "programs/restloop/point_reduction.h"

#include <gtest/gtest.h>

#include "progsvc/protocol/error_protocol.h"

namespace {

namespace rl = kvx::restloop;
using kvx::Point3;

std::vector<Point3> straight_line(int n) {
  std::vector<Point3> p;
  for (int i = 1; i <= n; ++i)
    p.push_back({static_cast<float>(i), 2.0f * static_cast<float>(i), 1.0f});
  return p;
}

// The x of the kept points: the input index when the input had x = index.
std::vector<float> xs(const std::vector<Point3>& p, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(p[static_cast<std::size_t>(i)].x);
  return out;
}

TEST(PointReduction, TableOfPolylines) {
  struct Case {
    const char* what;
    std::vector<Point3> points;
    float tolerance;
    int span;
    std::vector<float> kept_x;
  };
  // On the exact 100-point line only the span keeps inner points: 1, 41, 81, then the last point,
  // 100. The offsets 0.01 and 0.02 lie on either side of the 0.015 tolerance.
  const std::vector<Case> cases = {
      {"span 0 leaves the polyline", straight_line(5), 0.015f, 0, {1, 2, 3, 4, 5}},
      {"one point", straight_line(1), 0.015f, 40, {1}},
      {"two points", straight_line(2), 0.015f, 40, {1, 2}},
      {"straight line, span 40", straight_line(100), 0.015f, 40, {1, 41, 81, 100}},
      {"straight line, span 1 keeps all", straight_line(4), 0.015f, 1, {1, 2, 3, 4}},
      {"point within the tolerance", {{1, 0, 0}, {2, 0.01f, 0}, {3, 0, 0}}, 0.015f, 40, {1, 3}},
      {"point beyond the tolerance", {{1, 0, 0}, {2, 0.02f, 0}, {3, 0, 0}}, 0.015f, 40, {1, 2, 3}},
      // The chord from point 1 to point 3 has no length: point 2 is measured from point 3.
      {"degenerate chord, near", {{1, 0, 0}, {2, 0, 0}, {1, 0, 0}}, 1.5f, 40, {1, 1}},
      {"degenerate chord, far", {{1, 0, 0}, {2, 0, 0}, {1, 0, 0}}, 0.5f, 40, {1, 2, 1}},
      // The distance is to the infinite line: a point beyond the chord's end is not far from it.
      {"foot beyond the chord", {{1, 0, 0}, {5, 0, 0}, {3, 0, 0}}, 0.015f, 40, {1, 3}},
      {"zig-zag", {{1, 0, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}}, 0.1f, 40, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // The reduction overwrites its input, so each case works on a copy.
    std::vector<Point3> p = c.points;
    const int n = rl::reduce_points(p, static_cast<int>(p.size()), c.tolerance, c.span);
    EXPECT_EQ(xs(p, n), c.kept_x) << c.what;
  }
}

TEST(PointReduction, StoresItsStamp) {
  kvx::reset_error_protocol_for_tests();
  std::vector<Point3> p = straight_line(3);
  rl::reduce_points(p, 3, 0.015f, 40);
  EXPECT_EQ(kvx::program_identification_trimmed(), "@(#)elicour\t1.6  4/1/99 KARVEX");
  // A stamp stored by the range call would replace this marker, so the check below shows that it
  // stores none.
  kvx::store_program_identification("other");
  std::vector<Point3> out;
  rl::reduce_point_range(p, 1, 3, 1, 0.015f, 40, out);
  EXPECT_EQ(kvx::program_identification_trimmed(), "other");
  kvx::reset_error_protocol_for_tests();
}

// A reduction that keeps more than 100,000 points: the kept list grows.
TEST(PointReduction, KeptListGrowsBeyondHundredThousandPoints) {
  std::vector<Point3> p;
  // y alternates between 0 and 1, so each inner point lies 1 away from the chord of its neighbours
  // and has to stay.
  for (int i = 0; i < 150000; ++i)
    p.push_back({static_cast<float>(i), static_cast<float>(i % 2), 0});
  const int n = rl::reduce_points(p, static_cast<int>(p.size()), 0.015f, 40);
  EXPECT_EQ(n, 150000);
  EXPECT_EQ(p.back().x, 149999.0f);
}

TEST(PointReduction, Ranges) {
  const std::vector<Point3> line = straight_line(100);
  // The entry already in out must survive. Backwards from 100 with span 40 come 100, 60 and 20,
  // then the range end, 1.
  std::vector<Point3> out{{-1, -1, -1}};
  rl::reduce_point_range(line, 100, 1, -1, 0.015f, 40, out);
  EXPECT_EQ(xs(out, static_cast<int>(out.size())), (std::vector<float>{-1, 100, 60, 20, 1}));
  out.clear();
  // Equal ends give no point, unlike the one-point list in the table.
  rl::reduce_point_range(line, 7, 7, 1, 0.015f, 40, out);
  EXPECT_TRUE(out.empty());
  rl::reduce_point_range(line, 3, 6, 1, 0.015f, 0, out);
  EXPECT_EQ(xs(out, static_cast<int>(out.size())), (std::vector<float>{3, 4, 5, 6}));
  out.clear();
  rl::reduce_point_range(line, 1, 100, 1, 0.015f, 40, out);
  EXPECT_EQ(xs(out, static_cast<int>(out.size())), (std::vector<float>{1, 41, 81, 100}));
  out.clear();
  rl::reduce_point_range(line, 4, 5, 1, 0.015f, 40, out);
  EXPECT_EQ(xs(out, static_cast<int>(out.size())), (std::vector<float>{4, 5}));
}

TEST(PointReduction, LengthLimitedVariant) {
  std::vector<Point3> p;
  for (int i = 1; i <= 100; ++i) p.push_back({static_cast<float>(i), 0, 0});
  // Points are 1 apart, so ten segments fit the limit of 10.5 and eleven do not. The limit acts
  // long before the span of 40.
  const int n = rl::reduce_points_limited(p, 100, 0.015f, 40, 10.5f);
  EXPECT_EQ(xs(p, n), (std::vector<float>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 100}));
  // The segments measure 5 (a 3-4-5 triangle) and 12 along z, both exact. Arc lengths take point
  // numbers from 1, so 1 to 3 gives 17.
  const std::vector<Point3> tri{{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
  const std::vector<float> lengths = rl::segment_lengths(tri, 3);
  EXPECT_EQ(lengths, (std::vector<float>{5, 12}));
  EXPECT_EQ(rl::arc_length(1, 3, lengths), 17.0f);
  EXPECT_EQ(rl::arc_length(2, 2, lengths), 0.0f);
}

}  // namespace
