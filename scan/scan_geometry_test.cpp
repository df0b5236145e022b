/*
 * Checks polyline reduction, section storage, the point identity test and the vector arithmetic
 * against values worked out by hand. The tolerances are module state, so the fixture restores the
 * defaults around each test and a test may set its own without cleaning up. Reduction moves kept
 * points without recomputing them, which is why coordinates can be compared exactly.
 */
#include "scan/scan_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scan::Point2;
using scan::Point3;
using scan::Section;

// TearDown also runs after a failed ASSERT, so a tolerance changed in one test cannot leak into
// the next.
class GeomTest : public ::testing::Test {
 protected:
  void SetUp() override { scan::resetGeomTolerances(); }
  void TearDown() override { scan::resetGeomTolerances(); }
};

std::string show(const std::vector<Point2>& p) {
  std::string s;
  for (const Point2& q : p) s += "(" + std::to_string(q.u) + "," + std::to_string(q.z) + ") ";
  return s;
}

// Takes the polyline by value because the reduction overwrites its array. The returned count must
// equal the one stored through n; the resize then cuts off the stale points left behind the kept
// ones.
std::vector<Point2> reduced2D(std::vector<Point2> p) {
  int n = static_cast<int>(p.size());
  const int r = scan::reducePolyline2D(n, p.data());
  EXPECT_EQ(r, n);
  p.resize(static_cast<std::size_t>(n));
  return p;
}

TEST_F(GeomTest, Reduction2DTable) {
  struct Case {
    const char* what;
    std::vector<Point2> in;
    std::vector<Point2> out;
  };
  // With the default tolerance the squared distance is compared with 0.0004: 0.03 off gives 0.0009
  // and stays, 0.01 off gives 0.0001 and goes. In the last case (1,0) is 0.2 (squared) from the
  // line (0,0)-(2,1), so it is kept and starts the chord on which (2,1) and (3,2) lie.
  const std::vector<Case> cases = {
      {"two points stay", {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
      {"one point stays", {{3, 4}}, {{3, 4}}},
      {"three collinear points: the middle one goes", {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {2, 2}}},
      {"middle point 0.03 off the chord stays",
       {{0, 0}, {1, 0.03f}, {2, 0}},
       {{0, 0}, {1, 0.03f}, {2, 0}}},
      {"middle point 0.01 off the chord goes", {{0, 0}, {1, 0.01f}, {2, 0}}, {{0, 0}, {2, 0}}},
      {"the line, not the segment: a point beyond the end is within",
       {{0, 0}, {5, 0}, {1, 0}},
       {{0, 0}, {1, 0}}},
      {"a chord with coincident ends drops what lies between",
       {{0, 0}, {1, 5}, {0, 0}},
       {{0, 0}, {0, 0}}},
      {"a kept point becomes the start of the next chord",
       {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}},
       {{0, 0}, {1, 0}, {4, 3}}},
  };
  for (const Case& c : cases) {
    const std::vector<Point2> got = reduced2D(c.in);
    // Stops the test on a size mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(got.size(), c.out.size()) << c.what << ": got " << show(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].u, c.out[i].u) << c.what << " point " << i;
      EXPECT_EQ(got[i].z, c.out[i].z) << c.what << " point " << i;
    }
  }
}

// Each u equals its index. At i = 30 the distance from kept point 0 reaches the run limit, so 30
// is kept untested; from there to 38 the run is only 8, and 39 stays as the last point.
TEST_F(GeomTest, FortyCollinearPointsKeepIndices0And30And39) {
  std::vector<Point2> p;
  for (int i = 0; i < 40; ++i) p.push_back({static_cast<float>(i), 2.0f * static_cast<float>(i)});
  const std::vector<Point2> got = reduced2D(p);
  ASSERT_EQ(got.size(), 3u) << show(got);
  EXPECT_EQ(got[0].u, 0.0f);
  EXPECT_EQ(got[1].u, 30.0f);
  EXPECT_EQ(got[2].u, 39.0f);
}

TEST_F(GeomTest, ReductionFollowsTheChordTolerance) {
  // The same polyline with a looser tolerance loses the point 0.03 off its chord.
  std::vector<Point2> p = {{0, 0}, {1, 0.03f}, {2, 0}};
  // The squared limit becomes 0.0025, above the 0.0009 of the middle point.
  scan::setReductionTolerance(0.05f);
  EXPECT_EQ(reduced2D(p).size(), 2u);
}

TEST_F(GeomTest, Reduction3DUsesAllThreeCoordinates) {
  // Collinear in x and y, but the middle point lies 0.03 above the chord in z.
  std::vector<Point3> p = {{0, 0, 0}, {1, 1, 0.03f}, {2, 2, 0}};
  int n = 3;
  EXPECT_EQ(scan::reducePolyline3D(n, p.data()), 3);
  std::vector<Point3> q = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  n = 4;
  EXPECT_EQ(scan::reducePolyline3D(n, q.data()), 2);
  // The last point has moved to index 1; q itself still has four elements, and only n tells how
  // many count.
  EXPECT_EQ(q[1].x, 3.0f);
  EXPECT_EQ(q[1].z, 3.0f);
}

TEST_F(GeomTest, SectionGrowsByHalfItsCapacityKeepingItsPoints) {
  Section s(500);
  EXPECT_EQ(s.capacity(), 500);
  // The 501st add finds the section full and grows it to 500 + 250; the 751st grows it to 750 +
  // 375.
  for (int i = 0; i < 501; ++i) s.add(static_cast<float>(i), static_cast<float>(-i));
  EXPECT_EQ(s.capacity(), 750);
  for (int i = 501; i < 751; ++i) s.add(static_cast<float>(i), static_cast<float>(-i));
  EXPECT_EQ(s.capacity(), 1125);
  ASSERT_EQ(s.count(), 751);
  for (int i = 0; i < 751; ++i) {
    ASSERT_EQ(s.point(i).u, static_cast<float>(i));
    ASSERT_EQ(s.point(i).z, static_cast<float>(-i));
  }
}

// Half of zero is zero, so growth relies on its minimum of 2; the capacity then runs 2, 3, 4, 6,
// 9, 13.
TEST_F(GeomTest, SectionOfTinyCapacityStillGrows) {
  Section s(0);
  for (int i = 0; i < 10; ++i) s.add(1, 2);
  EXPECT_EQ(s.count(), 10);
}

TEST_F(GeomTest, SectionClearTruncateAndCopy) {
  Section a(4);
  a.add(1, 10);
  a.add(2, 20);
  a.add(3, 30);
  a.coordinate() = 7.5f;
  a.count() = 2;  // truncation through the count reference
  Section b(2);
  b.add(9, 9);
  // The copy must replace the point b already holds and stop at the truncated count of a, leaving
  // out (3,30).
  b.copy(a);
  ASSERT_EQ(b.count(), 2);
  EXPECT_EQ(b.point(1).u, 2.0f);
  EXPECT_EQ(b.point(1).z, 20.0f);
  EXPECT_EQ(b.coordinate(), 7.5f);
  const int capacity = a.capacity();
  a.clear();
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.capacity(), capacity);
}

// Squared distances are about 2.5e-7 and 4e-6 against a limit of 1e-6; the default limit of 1e-8
// rejects even the nearer point.
TEST_F(GeomTest, SamePointUsesThePointTolerance) {
  scan::setPointTolerance(0.001f);
  const Point3 p{1, 2, 3};
  EXPECT_TRUE(scan::samePoint(p, Point3{1.0005f, 2, 3}));
  EXPECT_FALSE(scan::pointsDiffer(p, Point3{1.0005f, 2, 3}));
  EXPECT_FALSE(scan::samePoint(p, Point3{1, 2.002f, 3}));
  EXPECT_TRUE(scan::pointsDiffer(p, Point3{1, 2.002f, 3}));
  scan::resetGeomTolerances();
  EXPECT_FALSE(scan::samePoint(p, Point3{1.0005f, 2, 3}));  // default 0.0001
}

// Small integers and halves are exact in single precision, so no tolerance is needed.
TEST_F(GeomTest, VectorOperations) {
  const Point3 a{1, 2, 3};
  const Point3 b{4, 6, 8};
  const Point3 c = scan::cross(a, b);  // (2*8-6*3, 3*4-8*1, 1*6-2*4)
  EXPECT_EQ(c.x, -2.0f);
  EXPECT_EQ(c.y, 4.0f);
  EXPECT_EQ(c.z, -2.0f);
  EXPECT_EQ(scan::dot(a, b), 40.0f);
  EXPECT_EQ(scan::squaredDistance(a, b), 50.0f);
  EXPECT_EQ(scan::length(Point3{3, 4, 0}), 5.0f);
  EXPECT_EQ(scan::distance(Point3{0, 0, 0}, Point3{0, 3, 4}), 5.0f);
  const Point3 h = (b - a) / 2.0f;
  EXPECT_EQ(h.x, 1.5f);
  EXPECT_EQ(h.z, 2.5f);
}

}  // namespace
