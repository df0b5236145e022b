#include "scan/cell_triangulation.h"

#include <algorithm>
#include <cmath>

namespace scan {

namespace {

// 1 where a diagonal may join a point of the row's side tag to one of the column's tag.
constexpr int kDiagonalTable[8][8] = {
    {0, 0, 0, 1, 1, 1, 0, 0},  // bottom-left corner
    {0, 0, 0, 1, 1, 1, 1, 1},  // inside the bottom side
    {0, 0, 0, 0, 0, 1, 1, 1},  // bottom-right corner
    {1, 1, 0, 0, 0, 1, 1, 1},  // inside the right side
    {1, 1, 0, 0, 0, 0, 0, 1},  // top-right corner
    {1, 1, 1, 1, 0, 0, 0, 1},  // inside the top side
    {0, 1, 1, 1, 0, 0, 0, 0},  // top-left corner
    {0, 1, 1, 1, 1, 1, 0, 0},  // inside the left side
};

// Passes of diagonal swaps after the first: at most 1 + kMaxExtraSwapPasses passes in all.
constexpr int kMaxExtraSwapPasses = 10;

// Room reserved at start so that ordinary cells never allocate.
constexpr int kInitialOutlinePoints = 500;

struct CellTolerance {
  float t = kDefaultCellTolerance;
  float t2 = kDefaultCellTolerance * kDefaultCellTolerance;
};
CellTolerance g_tolerance;

void sortPair(std::array<int, 2>& p) {
  if (p[0] > p[1]) std::swap(p[0], p[1]);
}

void sortTriple(std::array<int, 3>& t) {
  if (t[0] > t[1]) std::swap(t[0], t[1]);
  if (t[1] > t[2]) std::swap(t[1], t[2]);
  if (t[0] > t[1]) std::swap(t[0], t[1]);
}

// The point index of triangle t that is neither a nor b (the first such of its three).
int thirdVertex(const std::array<int, 3>& t, int a, int b) {
  for (int v : t)
    if (v != a && v != b) return v;
  return t[0];
}

Point3 toPoint3(const CellPoint& p) { return {p.x, p.y, p.z}; }

}  // namespace

bool diagonalAllowed(int a, int b) { return kDiagonalTable[a][b] != 0; }

void setCellTolerance(float t) { g_tolerance = {t, t * t}; }

Cell::Cell() {
  points_.reserve(kInitialOutlinePoints);
  diagonals_.reserve(kInitialOutlinePoints);
  triangles_.reserve(kInitialOutlinePoints);
}

void Cell::addPoint(const Section& s, bool alongX, int i, int tag) {
  const Point2& p = s.point(i);
  CellPoint c;
  if (alongX) {
    c.x = p.u;
    c.y = s.coordinate();
  } else {
    c.x = s.coordinate();
    c.y = p.u;
  }
  c.z = p.z;
  c.side = tag;
  points_.push_back(c);
}

// Appends points `from` down or up to `to` (both included) of piece s with the tag innerTag.
void Cell::addPiece(const Section& s, bool alongX, int from, int to, int innerTag) {
  if (from <= to) {
    for (int i = from; i <= to; ++i) addPoint(s, alongX, i, innerTag);
  } else {
    for (int i = from; i >= to; --i) addPoint(s, alongX, i, innerTag);
  }
}

void Cell::build(const Section& left, const Section& right, const Section& bottom,
                 const Section& top) {
  points_.clear();
  diagonals_.clear();
  triangles_.clear();
  if (left.count() < 2 || right.count() < 2 || bottom.count() < 2 || top.count() < 2) return;

  // Bottom and top pieces run along x (points (u, coordinate, z)); left and right along y.
  int n = bottom.count();
  addPoint(bottom, true, 0, kBottomLeft);
  if (n > 2) addPiece(bottom, true, 1, n - 2, kBottomSide);
  addPoint(bottom, true, n - 1, kBottomRight);

  n = right.count();
  if (n > 2) addPiece(right, false, 1, n - 2, kRightSide);
  addPoint(right, false, n - 1, kTopRight);

  n = top.count();
  if (n > 2) addPiece(top, true, n - 2, 1, kTopSide);
  addPoint(top, true, 0, kTopLeft);

  n = left.count();
  if (n > 2) addPiece(left, false, n - 2, 1, kLeftSide);

  stripTriangulate();
  swapDiagonals();
}

bool Cell::allowed(int a, int b) const { return diagonalAllowed(points_[a].side, points_[b].side); }

float Cell::squaredLength(int a, int b) const {
  return squaredDistance(toPoint3(points_[a]), toPoint3(points_[b]));
}

// Two fronts advance from the edge (0, N-1) along both ways of the outline; at each step the
// diagonal that joins different sides wins, and of two allowed ones the shorter in space
// (equal lengths advance the front p).
void Cell::stripTriangulate() {
  const int N = pointCount();
  auto addTriangle = [this](int a, int b, int c) {
    std::array<int, 3> t{a, b, c};
    sortTriple(t);
    triangles_.push_back(t);
  };
  auto addDiagonal = [this](int a, int b) {
    std::array<int, 2> d{a, b};
    sortPair(d);
    diagonals_.push_back(d);
  };
  addTriangle(0, 1, N - 1);
  addDiagonal(1, N - 1);
  int p = 1, q = N - 1, b = p + 1, c = q - 1;
  while (b < c) {
    bool advanceP;
    if (!allowed(p, c))
      advanceP = true;
    else if (!allowed(b, q))
      advanceP = false;
    else
      advanceP = !(squaredLength(p, c) < squaredLength(b, q));
    if (advanceP) {
      addTriangle(p, b, q);
      addDiagonal(b, q);
      p = b;
      ++b;
    } else {
      addTriangle(p, c, q);
      addDiagonal(p, c);
      q = c;
      --c;
    }
  }
  addTriangle(p, b, q);
}

bool Cell::edgeTriangles(int a, int b, int& t1, int& t2) const {
  t1 = t2 = -1;
  for (int t = 0; t < triangleCount(); ++t) {
    const auto& v = triangles_[t];
    bool hasA = v[0] == a || v[1] == a || v[2] == a;
    bool hasB = v[0] == b || v[1] == b || v[2] == b;
    if (!hasA || !hasB) continue;
    if (t1 < 0) {
      t1 = t;
    } else {
      t2 = t;
      return true;
    }
  }
  return false;
}

void Cell::swapDiagonals() {
  for (int pass = 0; pass <= kMaxExtraSwapPasses; ++pass) {
    bool changed = false;
    for (auto& d : diagonals_) {
      int a = d[0], b = d[1], t1, t2;
      if (!edgeTriangles(a, b, t1, t2)) continue;
      int c = thirdVertex(triangles_[t1], a, b);
      int e = thirdVertex(triangles_[t2], a, b);
      if (!allowed(c, e) || !(squaredLength(c, e) < squaredLength(a, b))) continue;
      d = {c, e};
      sortPair(d);
      triangles_[t1] = {a, c, e};
      sortTriple(triangles_[t1]);
      triangles_[t2] = {b, c, e};
      sortTriple(triangles_[t2]);
      changed = true;
    }
    if (!changed) break;
  }
}

int Cell::triangle(int i, Point3& p0, Point3& p1, Point3& p2, Point3& normal) const {
  const auto& t = triangles_[i];
  p0 = toPoint3(points_[t[0]]);
  p1 = toPoint3(points_[t[1]]);
  p2 = toPoint3(points_[t[2]]);
  float e01 = squaredDistance(p0, p1), e12 = squaredDistance(p1, p2), e20 = squaredDistance(p2, p0);
  if (e01 <= g_tolerance.t2 || e12 <= g_tolerance.t2 || e20 <= g_tolerance.t2) return -1;
  float longest = std::sqrt(std::max(e01, std::max(e12, e20)));
  // |(P1 - P0) x (P2 - P0)| is twice the area; over the longest edge it is the height of the
  // triangle above that edge.
  Point3 n = cross(p1 - p0, p2 - p0);
  float len = length(n);
  if (!(len / longest > g_tolerance.t)) return -1;
  normal = n / len;
  return 1;
}

}  // namespace scan
