#include "curves/geometry/point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kvx {
namespace {

TEST(Point, MovesUseOneBasedElements) {
  std::vector<Point3> a(3), b{{1, 2, 3}, {4, 5, 6}};
  put_point_xyz(a, 1, 7, 8, 9);
  put_point(a, 3, Point3{-1, -2, -3});
  copy_array_point(a, 2, b, 2);
  float x = 0, y = 0, z = 0;
  get_point_xyz(x, y, z, a, 1);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(z, 9.0f);
  Point3 p;
  get_point(p, a, 2);
  EXPECT_EQ(p.y, 5.0f);
  get_point(p, a, 3);
  EXPECT_EQ(p.x, -1.0f);
  midpoint3(p, b[0], b[1]);
  EXPECT_EQ(p.x, 2.5f);
  EXPECT_EQ(p.z, 4.5f);
  set_xyz(x, y, z, 1, 2, 3);
  EXPECT_EQ(y, 2.0f);
}

TEST(Point, CopiesKeepTheBitPatterns) {
  // A NaN with a payload and a negative zero survive the moves unchanged.
  const std::uint32_t nan_bits = 0x7fc01234u;
  float nan;
  std::memcpy(&nan, &nan_bits, 4);
  std::vector<Point3> src{{nan, -0.0f, 1}}, dst(1);
  copy_array_point(dst, 1, src, 1);
  Point3 p;
  copy_point(p, dst[0]);
  std::uint32_t bits;
  std::memcpy(&bits, &p.x, 4);
  EXPECT_EQ(bits, nan_bits);
  EXPECT_TRUE(std::signbit(p.y));
}

}  // namespace
}  // namespace kvx
