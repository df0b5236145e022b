#include "scan/cell_triangulation.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace scan {
namespace {

using Tri = std::array<int, 3>;
using Diag = std::array<int, 2>;

// A section piece at `coordinate` through the points (u, z).
Section piece(float coordinate, std::vector<Point2> points) {
  Section s(8);
  s.coordinate() = coordinate;
  for (const auto& p : points) s.add(p.u, p.z);
  return s;
}

// The four pieces of the cell [x0, x1] x [y0, y1] with the given corner heights (bottom-left,
// bottom-right, top-right, top-left) and no inner points.
struct Corners {
  float x0, x1, y0, y1;
  float z00 = 0, z10 = 0, z11 = 0, z01 = 0;
};

void buildCorners(Cell& cell, const Corners& c) {
  Section left = piece(c.x0, {{c.y0, c.z00}, {c.y1, c.z01}});
  Section right = piece(c.x1, {{c.y0, c.z10}, {c.y1, c.z11}});
  Section bottom = piece(c.y0, {{c.x0, c.z00}, {c.x1, c.z10}});
  Section top = piece(c.y1, {{c.x0, c.z01}, {c.x1, c.z11}});
  cell.build(left, right, bottom, top);
}

std::vector<Tri> triangles(const Cell& c) {
  std::vector<Tri> t;
  for (int i = 0; i < c.triangleCount(); ++i) t.push_back(c.triangleIndices(i));
  return t;
}

std::vector<Diag> diagonals(const Cell& c) {
  std::vector<Diag> d;
  for (int i = 0; i < c.diagonalCount(); ++i) d.push_back(c.diagonal(i));
  return d;
}

class CellTest : public ::testing::Test {
 protected:
  void SetUp() override { setCellTolerance(kDefaultCellTolerance); }
};

TEST(DiagonalTable, AllowsExactlyThePairsThatShareNoSide) {
  // Sides of each tag: the corners belong to two sides, inner points to one.
  const std::vector<std::vector<int>> sides = {{0, 3}, {0}, {0, 1}, {1}, {1, 2}, {2}, {2, 3}, {3}};
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) {
      bool share = false;
      for (int s : sides[a])
        for (int t : sides[b]) share |= s == t;
      EXPECT_EQ(diagonalAllowed(a, b), !share) << "tags " << a << ", " << b;
    }
}

TEST_F(CellTest, FourCornersGiveTwoTrianglesCounterClockwise) {
  Cell cell;
  buildCorners(cell, {0, 1, 0, 1});
  ASSERT_EQ(cell.pointCount(), 4);
  const float xs[] = {0, 1, 1, 0}, ys[] = {0, 0, 1, 1};
  const int tags[] = {kBottomLeft, kBottomRight, kTopRight, kTopLeft};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cell.point(i).x, xs[i]) << i;
    EXPECT_EQ(cell.point(i).y, ys[i]) << i;
    EXPECT_EQ(cell.point(i).side, tags[i]) << i;
  }
  // Both diagonals are equally long: no swap.
  EXPECT_EQ(triangles(cell), (std::vector<Tri>{{0, 1, 3}, {1, 2, 3}}));
  EXPECT_EQ(diagonals(cell), (std::vector<Diag>{{1, 3}}));
}

TEST_F(CellTest, FourCornersSwapToTheShorterDiagonalInSpace) {
  Cell cell;
  // The top-left corner is raised: |P1 P3|^2 = 3 against |P0 P2|^2 = 2.
  buildCorners(cell, {0, 1, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(triangles(cell), (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}}));
  EXPECT_EQ(diagonals(cell), (std::vector<Diag>{{0, 2}}));
}

TEST_F(CellTest, EqualCandidatesAdvanceTheFrontPAndSwapsImproveTheStrip) {
  // Outline: P0 (0,0) bl, P1 (1,0) br, P2 (1,0.5) right, P3 (1,1) tr, P4 (0.5,1) top,
  // P5 (0,1) tl. Worked by hand:
  //   strip: (0,1,5); (1,4) and (2,5) both 1.25 long -> front p: (1,2,5);
  //          (3,5) joins tr and tl, which share the top: not allowed -> (2,4,5); last (2,3,4)
  //   swaps: (1,5) -> (0,2), as |P0 P2|^2 = 1.25 < 2; nothing else is shorter.
  // Had the tie advanced the front q, the result would be (0,1,4), (0,4,5), (1,2,4), (2,3,4).
  Section left = piece(0, {{0, 0}, {1, 0}});
  Section right = piece(1, {{0, 0}, {0.5f, 0}, {1, 0}});
  Section bottom = piece(0, {{0, 0}, {1, 0}});
  Section top = piece(1, {{0, 0}, {0.5f, 0}, {1, 0}});
  Cell cell;
  cell.build(left, right, bottom, top);
  ASSERT_EQ(cell.pointCount(), 6);
  const int tags[] = {kBottomLeft, kBottomRight, kRightSide, kTopRight, kTopSide, kTopLeft};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cell.point(i).side, tags[i]) << i;
  EXPECT_EQ(cell.point(4).x, 0.5f);
  EXPECT_EQ(triangles(cell), (std::vector<Tri>{{0, 1, 2}, {0, 2, 5}, {2, 4, 5}, {2, 3, 4}}));
  EXPECT_EQ(diagonals(cell), (std::vector<Diag>{{0, 2}, {2, 5}, {2, 4}}));
}

TEST_F(CellTest, ADiagonalTheTableForbidsLosesEvenWhenItIsShorter) {
  // Outline: P0 (0,0) bl, P1 (1,0) br, P2 (1,0.9) right, P3 (1,1) tr, P4 (0,1) tl. Worked by
  // hand:
  //   strip: (0,1,4); (1,3) joins br and tr, which share the right side: not allowed, so (2,4)
  //          is taken though |P1 P3|^2 = 1 < |P2 P4|^2 = 1.01 -> (1,2,4); last (2,3,4)
  //   swaps: (1,4) -> (0,2), as |P0 P2|^2 = 1.81 < 2; (2,4) stays, |P0 P3|^2 = 2 > 1.01.
  // Had the shorter diagonal won, the strip would be (0,1,4), (1,3,4), (1,2,3).
  Section left = piece(0, {{0, 0}, {1, 0}});
  Section right = piece(1, {{0, 0}, {0.9f, 0}, {1, 0}});
  Section bottom = piece(0, {{0, 0}, {1, 0}});
  Section top = piece(1, {{0, 0}, {1, 0}});
  Cell cell;
  cell.build(left, right, bottom, top);
  ASSERT_EQ(cell.pointCount(), 5);
  EXPECT_EQ(triangles(cell), (std::vector<Tri>{{0, 1, 2}, {0, 2, 4}, {2, 3, 4}}));
  EXPECT_EQ(diagonals(cell), (std::vector<Diag>{{0, 2}, {2, 4}}));
}

TEST_F(CellTest, PiecesRunBackwardsAlongTheTopAndTheLeft) {
  Section left = piece(0, {{0, 0}, {0.25f, 1}, {0.75f, 2}, {1, 3}});
  Section right = piece(2, {{0, 4}, {1, 5}});
  Section bottom = piece(0, {{0, 0}, {2, 4}});
  Section top = piece(1, {{0, 3}, {0.5f, 6}, {1.5f, 7}, {2, 5}});
  Cell cell;
  cell.build(left, right, bottom, top);
  // bl, br, tr, top 1.5, top 0.5, tl, left 0.75, left 0.25
  const float xs[] = {0, 2, 2, 1.5f, 0.5f, 0, 0, 0};
  const float ys[] = {0, 0, 1, 1, 1, 1, 0.75f, 0.25f};
  const float zs[] = {0, 4, 5, 7, 6, 3, 2, 1};
  const int tags[] = {0, 2, 4, 5, 5, 6, 7, 7};
  ASSERT_EQ(cell.pointCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(cell.point(i).x, xs[i]) << i;
    EXPECT_EQ(cell.point(i).y, ys[i]) << i;
    EXPECT_EQ(cell.point(i).z, zs[i]) << i;
    EXPECT_EQ(cell.point(i).side, tags[i]) << i;
  }
}

TEST_F(CellTest, APieceOfFewerThanTwoPointsLeavesTheCellEmpty) {
  Section two = piece(0, {{0, 0}, {1, 0}});
  Section one = piece(1, {{0, 0}});
  Section none = piece(1, {});
  Cell cell;
  buildCorners(cell, {0, 1, 0, 1});
  cell.build(two, one, two, two);
  EXPECT_EQ(cell.pointCount(), 0);
  EXPECT_EQ(cell.triangleCount(), 0);
  cell.build(two, two, none, two);
  EXPECT_EQ(cell.triangleCount(), 0);
}

TEST_F(CellTest, DegenerateTrianglesAreNotPassedOn) {
  struct Case {
    float width, height;
    int expected;  // result for triangle (0, 1, 3), the right angle at the bottom-left corner
    const char* why;
  };
  const Case cases[] = {
      {0.01f, 1, -1, "bottom edge 0.01 is not longer than the tolerance"},
      {0.011f, 1, 1, "every edge longer, height 0.011 over the hypotenuse"},
      {0.02f, 0.011f, -1, "edges 0.02, 0.011, 0.0228; height 0.00964"},
      {0.02f, 0.03f, 1, "height 0.0166"},
  };
  for (const auto& c : cases) {
    Cell cell;
    buildCorners(cell, {0, c.width, 0, c.height});
    Point3 p0, p1, p2, n;
    EXPECT_EQ(cell.triangle(0, p0, p1, p2, n), c.expected) << c.why;
  }
}

TEST_F(CellTest, TriangleGivesItsPointsAndTheUnitNormal) {
  struct Case {
    Corners corners;
    Point3 normal;  // of triangle (0, 1, 3)
  };
  const Case cases[] = {
      {{0, 1, 0, 1}, {0, 0, 1}},                                       // flat
      {{0, 1, 0, 1, 0, 0.5f, 0.5f, 0}, {-0.4472136f, 0, 0.8944272f}},  // z = x / 2
      {{0, 1, 0, 1, 0, 0, 1, 1}, {0, -0.7071068f, 0.7071068f}},        // z = y
  };
  for (const auto& c : cases) {
    Cell cell;
    buildCorners(cell, c.corners);
    Point3 p0, p1, p2, n;
    ASSERT_EQ(cell.triangle(0, p0, p1, p2, n), 1);
    EXPECT_EQ(p0.x, c.corners.x0);
    EXPECT_EQ(p1.x, c.corners.x1);
    EXPECT_EQ(p2.y, c.corners.y1);
    EXPECT_NEAR(n.x, c.normal.x, 1e-6);
    EXPECT_NEAR(n.y, c.normal.y, 1e-6);
    EXPECT_NEAR(n.z, c.normal.z, 1e-6);
  }
}

TEST_F(CellTest, ToleranceIsSettable) {
  Cell cell;
  buildCorners(cell, {0, 0.05f, 0, 1});
  Point3 p0, p1, p2, n;
  EXPECT_EQ(cell.triangle(0, p0, p1, p2, n), 1);
  setCellTolerance(0.05f);
  EXPECT_EQ(cell.triangle(0, p0, p1, p2, n), -1);
}

// Random outlines, far beyond 500 points: the strip and the swaps always leave a
// triangulation of the outline polygon.
TEST_F(CellTest, LongOutlinesAlwaysGiveATriangulation) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> z(-1, 1);
  std::uniform_int_distribution<int> count(2, 300);
  for (int trial = 0; trial < 40; ++trial) {
    auto side = [&](float coordinate, int n, float length) {
      Section s(8);
      s.coordinate() = coordinate;
      for (int i = 0; i < n; ++i) s.add(length * i / (n - 1), z(rng));
      return s;
    };
    Section bottom = side(0, count(rng), 3), top = side(2, count(rng), 3);
    Section left = side(0, count(rng), 2), right = side(3, count(rng), 2);
    Cell cell;
    cell.build(left, right, bottom, top);
    const int N = cell.pointCount();
    ASSERT_EQ(N, bottom.count() + top.count() + left.count() + right.count() - 4);
    ASSERT_EQ(cell.triangleCount(), N - 2);
    ASSERT_EQ(cell.diagonalCount(), N - 3);
    // Every outline edge lies in one triangle, every diagonal in two.
    std::map<std::pair<int, int>, int> uses;
    for (const auto& t : triangles(cell)) {
      ASSERT_TRUE(t[0] < t[1] && t[1] < t[2]);
      ++uses[{t[0], t[1]}], ++uses[{t[1], t[2]}], ++uses[{t[0], t[2]}];
    }
    for (int i = 0; i < N; ++i) {
      std::pair<int, int> e = i + 1 < N ? std::make_pair(i, i + 1) : std::make_pair(0, N - 1);
      EXPECT_EQ(uses[e], 1) << "outline edge " << e.first << "-" << e.second;
    }
    for (const auto& d : diagonals(cell)) {
      ASSERT_LT(d[0], d[1]);
      EXPECT_EQ((uses[{d[0], d[1]}]), 2) << "diagonal " << d[0] << "-" << d[1];
    }
    EXPECT_EQ(uses.size(), static_cast<std::size_t>(N + N - 3));
  }
}

}  // namespace
}  // namespace scan
