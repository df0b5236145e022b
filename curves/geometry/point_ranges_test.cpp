/*
 * Checks the range helpers on small hand-computed arrays, covering both range directions, ranges
 * that leave the array and the by-reference forms. Output arrays are filled with -1 beforehand
 * where an untouched entry has to be recognisable.
 */
#include "curves/geometry/point_ranges.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {
namespace {

TEST(SectionPoints, StepSignAndFamily) {
  EXPECT_EQ(step_sign(5, 3), -1);
  EXPECT_EQ(step_sign(3, 3), 1);
  EXPECT_EQ(step_sign(3, 5), 1);
  const int families[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {0, 2}, {-1, 2}};
  for (const auto& f : families) {
    EXPECT_EQ(list_family(f[0]), f[1]) << "list " << f[0];
  }
}

TEST(SectionPoints, RemoveDuplicatesUsesTheL1Distance) {
  // 0.004 + 0.004 = 0.008 is not above 0.01: the second point goes.
  std::vector<Point3> p{{0, 0, 0}, {0.004f, 0.004f, 0}, {1, 0, 0}, {1.006f, 0, 0.005f}, {2, 0, 0}};
  int n = 5;
  remove_duplicates(p, n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(p[1].x, 1.0f);
  // 0.006 in x plus 0.005 in z gives 0.011, above the limit of 0.01, although neither difference
  // alone exceeds it.
  EXPECT_EQ(p[2].x, 1.006f) << "0.011 from the last kept point";
  EXPECT_EQ(p[3].x, 2.0f);
  n = 0;
  remove_duplicates(p, n);
  EXPECT_EQ(n, 0);
  n = 9;  // more than the array holds: only its elements count
  std::vector<Point3> one{{1, 2, 3}};
  remove_duplicates(one, n);
  EXPECT_EQ(n, 1);
}

TEST(SectionPoints, AppendPointsEitherDirection) {
  const std::vector<Point3> src{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  std::vector<Point3> dst(5);
  // count is the next free position, so the three elements land at positions 2 to 4 and count
  // becomes 5.
  int count = 2;
  EXPECT_EQ(append_points(src, 3, 1, dst, count), KF_OK);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(dst[1].x, 3.0f);
  EXPECT_EQ(dst[2].x, 2.0f);
  EXPECT_EQ(dst[3].x, 1.0f);
  // Two more do not fit a destination of 5: nothing is copied.
  EXPECT_EQ(append_points(src, 1, 2, dst, count), KF_SMALL);
  EXPECT_EQ(count, 5);
  // Position 5 is the last one in dst; filling it leaves count at 6, one past the array.
  count = 5;
  EXPECT_EQ(append_points(src, 4, 4, dst, count), KF_OK);
  EXPECT_EQ(dst[4].x, 4.0f);
  EXPECT_EQ(count, 6);
}

TEST(SectionPoints, Lengths) {
  const std::vector<Point3> p{{0, 0, 0}, {3, 4, 12}, {3, 0, 12}, {0, 0, 12}};
  // The first segment is sqrt(9 + 16 + 144) = 13, the second runs 4 along y.
  EXPECT_FLOAT_EQ(polyline_length(p, 3), 13 + 4);
  std::vector<float> cum(4, -1);
  // The z step of 12 is ignored here, so the first segment counts 5 instead of 13.
  cumulative_lengths2(p, 1, 3, cum);  // segments 1..3 need element 4
  EXPECT_EQ(cum, (std::vector<float>{0, 5, 9, 12}));
  // Segment 3 of a three-point array has no end element: the sum stops before it.
  std::vector<float> cut(4, -1);
  cumulative_lengths2(std::vector<Point3>(p.begin(), p.begin() + 3), 1, 3, cut);
  EXPECT_EQ(cut, (std::vector<float>{0, 5, 9, -1}));
  std::vector<float> d(3, -1);
  // Running backwards visits elements 4, 3 and 2, at (0, 0), (3, 0) and (3, 4); the z of 99 has no
  // effect.
  distances_to_point2(Point3{0, 0, 99}, p, 4, 2, d);
  EXPECT_EQ(d, (std::vector<float>{0, 3, 5}));
}

TEST(SectionPoints, ZRangeAndCodes) {
  std::vector<Point3> p{{0, 0, 5}, {0, 0, -2}, {0, 0, 7}, {0, 0, 1}};
  float lo = 0, hi = 0;
  // Element 1 with z = 5 lies outside 4..2.
  z_range(p, 4, 2, lo, hi);
  EXPECT_EQ(lo, -2.0f);
  EXPECT_EQ(hi, 7.0f);
  lo = hi = 42;
  // The array has four elements, so 6..8 holds none and both bounds keep 42.
  z_range(p, 6, 8, lo, hi);
  EXPECT_EQ(lo, 42.0f);
  set_codes(p, 2, 3);
  EXPECT_EQ(p[0].z, 3.0f);
  EXPECT_EQ(p[1].z, 3.0f);
  EXPECT_EQ(p[2].z, 7.0f);
}

TEST(SectionPoints, ByReferenceFormsStoreTheirValueForm) {
  int step = 0;
  step_sign(5, 3, step);
  EXPECT_EQ(step, step_sign(5, 3));
  int family = 0;
  list_family(3, family);
  EXPECT_EQ(family, list_family(3));
  const std::vector<Point3> p{{0, 0, 0}, {3, 4, 12}, {3, 0, 12}};
  float length = -1;
  polyline_length(p, 3, length);
  EXPECT_EQ(length, polyline_length(p, 3));
}

}  // namespace
}  // namespace kvx
