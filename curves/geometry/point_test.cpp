/*
 * Checks the point primitives: access by element number from 1, copies that keep the exact bits,
 * and by-reference forms that agree with the value forms. The last test runs a table of function
 * pointers through one loop.
 */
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
  Point3 p = get_point(a, 2);
  EXPECT_EQ(p.y, 5.0f);
  p = get_point(a, 3);
  EXPECT_EQ(p.x, -1.0f);
  // Each coordinate is averaged: (1 + 4) / 2 = 2.5 and (3 + 6) / 2 = 4.5.
  p = midpoint3(b[0], b[1]);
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
  const Point3 p = copy_point(dst[0]);
  std::uint32_t bits;
  // A NaN compares unequal even to itself, so the bits are compared as an integer.
  std::memcpy(&bits, &p.x, 4);
  EXPECT_EQ(bits, nan_bits);
  // -0.0f == 0.0f holds, so only the sign bit shows that the negative zero survived.
  EXPECT_TRUE(std::signbit(p.y));
}

TEST(Point, ByReferenceFormsStoreTheirValueForm) {
  const std::vector<Point3> a{{1, 2, 3}, {4, 5, 7}};
  struct Case {
    const char* what;
    void (*by_reference)(Point3&, ConstPointArray);
    Point3 want;
  } cases[] = {
      {"copy_point", [](Point3& p, ConstPointArray s) { copy_point(p, s[1]); }, copy_point(a[1])},
      {"set_point", [](Point3& p, ConstPointArray) { set_point(p, 1, 2, 3); }, set_point(1, 2, 3)},
      {"get_point", [](Point3& p, ConstPointArray s) { get_point(p, s, 2); }, get_point(a, 2)},
      {"midpoint3", [](Point3& p, ConstPointArray s) { midpoint3(p, s[0], s[1]); },
       midpoint3(a[0], a[1])},
  };
  for (const auto& c : cases) {
    // None of the expected values is -9, so a coordinate left unwritten fails the comparison.
    Point3 p{-9, -9, -9};
    c.by_reference(p, a);
    EXPECT_EQ(p.x, c.want.x) << c.what;
    EXPECT_EQ(p.y, c.want.y) << c.what;
    EXPECT_EQ(p.z, c.want.z) << c.what;
  }
}

}  // namespace
}  // namespace kvx
