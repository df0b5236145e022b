#include "curves/geometry/lines2d.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(Droite, Normal) {
  struct Case {
    float dx, dy, nx, ny;
  } cases[] = {
      {1, 0, 0, -1},
      {0, 1, 1, 0},
      {3, 4, 0.8f, -0.6f},
      {0, 0, 0, 0},  // zero vector: defined result instead of 0/0
  };
  for (const auto& c : cases) {
    float nx = 9, ny = 9;
    normal2(c.dx, c.dy, nx, ny);
    EXPECT_FLOAT_EQ(nx, c.nx) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(ny, c.ny) << c.dx << "," << c.dy;
  }
}

struct CrossCase {
  const char* what;
  float x1, y1, x2, y2, x3, y3, x4, y4;
  int found;
  float t;  // expected t when it is set
};

TEST(Droite, SegmentsIntersectTable) {
  const CrossCase cases[] = {
      {"plain crossing", 0, 0, 2, 0, 1, -1, 1, 1, 1, 0.5f},
      {"parallel", 0, 0, 2, 0, 0, 1, 2, 1, 0, -42},
      {"collinear", 0, 0, 2, 0, 1, 0, 3, 0, 0, -42},
      {"lines cross beyond segment 1", 0, 0, 2, 0, 3, -1, 3, 1, 0, 1.5f},
      {"lines cross beyond segment 2", 0, 0, 2, 0, 1, 1, 1, 2, 0, 0.5f},
      // Touching at P2: P1 shifts sideways, the new t1 is still >= 0.
      {"touching at P2", 0, 0, 2, 0, 2, -1, 2, 1, 1, 1},
      // Segment 2 starts on segment 1 and leaves to the left: shifting P3 along the normal of
      // segment 1 (to the right, -y) keeps the crossing at t2 >= 0.
      {"P3 on segment 1, segment 2 going left", 0, 0, 2, 0, 1, 0, 1, 1, 1, 0.5f},
      // ... and leaving to the right: the shifted P3 lies beyond, t2 < 0.
      {"P3 on segment 1, segment 2 going right", 0, 0, 2, 0, 1, 0, 1, -1, 0, 0.5f},
      // Segment 2 ends on segment 1: P4 shifts to -y; coming from the left the crossing stays.
      {"P4 on segment 1, coming from the left", 0, 0, 2, 0, 1, 1, 1, 0, 1, 0.5f},
      {"P4 on segment 1, coming from the right", 0, 0, 2, 0, 1, -1, 1, 0, 0, 0.5f},
      {"zero-length segment 1", 1, 1, 1, 1, 0, 0, 2, 2, 0, -42},
  };
  for (const auto& c : cases) {
    int found = -1;
    float t = -42;
    segments_intersect2(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, found, t);
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_FLOAT_EQ(t, c.t) << c.what;
  }
}

TEST(Droite, PointAtParameterMovesAllThreeCoordinates) {
  Point3 out = point_at_parameter(Point3{0, 0, 0}, Point3{2, 4, 8}, 0.25f);
  EXPECT_EQ(out.x, 0.5f);
  EXPECT_EQ(out.y, 1.0f);
  EXPECT_EQ(out.z, 2.0f);
  out = point_at_parameter(Point3{1, 1, 1}, Point3{2, 2, 2}, -1);
  EXPECT_EQ(out.x, 0.0f);
}

TEST(Droite, PointAtParameterByReferenceStoresTheValueForm) {
  const Point3 a{1, 2, 3}, b{4, 6, 11};
  Point3 out{-9, -9, -9};
  point_at_parameter(a, b, out, 0.75f);
  const Point3 want = point_at_parameter(a, b, 0.75f);
  EXPECT_EQ(out.x, want.x);
  EXPECT_EQ(out.y, want.y);
  EXPECT_EQ(out.z, want.z);
}

}  // namespace
}  // namespace kvx
