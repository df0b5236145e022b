// Triangulation of one grid cell of a section net.
//
// A cell is bounded by four section pieces, each running from one corner of the cell to the
// next: the bottom and top pieces of two Y-family sections (points (u, coordinate, z)) and the
// left and right pieces of two X-family sections (points (coordinate, u, z)). `Cell::build`
// joins them into one closed outline that runs counter-clockwise in the xy plane, tags every
// point with the side it comes from, splits the outline into a strip of N - 2 triangles whose
// diagonals join points of different sides wherever the outline allows, and improves the strip
// by diagonal swaps. `Cell::triangle` hands each triangle out with its unit normal.
//
// Guarantees:
//   - every triangle and every diagonal is stored with its point indices in ascending order;
//   - a diagonal joins two points that share no side whenever the strip has the choice;
//   - building reuses the cell's storage: once the largest outline has been seen, building and
//     triangulating allocate nothing;
//   - a cell with a side piece of fewer than two points has no outline and no triangles (its
//     corners are missing, so the pieces do not close).
#pragma once

#include <array>
#include <vector>

#include "scan/scan_geometry.h"

namespace scan {

// Side tags of outline points, counter-clockwise from the bottom-left corner. A corner belongs
// to both of its sides.
enum CellSide : int {
  kBottomLeft = 0,
  kBottomSide = 1,
  kBottomRight = 2,
  kRightSide = 3,
  kTopRight = 4,
  kTopSide = 5,
  kTopLeft = 6,
  kLeftSide = 7,
};

struct CellPoint {
  float x = 0, y = 0, z = 0;
  int side = 0;
};

// True when a diagonal may join a point tagged `a` to one tagged `b`: the two share no side.
bool diagonalAllowed(int a, int b);

// The cell tolerance (mm): triangles with an edge not longer than it, or whose height over the
// longest edge is not above it, are degenerate. Default 0.01.
inline constexpr float kDefaultCellTolerance = 0.01f;
void setCellTolerance(float t);

class Cell {
 public:
  Cell();

  // Replaces the outline, the diagonals and the triangles.
  void build(const Section& left, const Section& right, const Section& bottom, const Section& top);

  // Triangle i as three points (in ascending index order) and its unit normal
  // (P1 - P0) x (P2 - P0) / |...|. Returns 1, or -1 for a degenerate triangle.
  int triangle(int i, Point3& p0, Point3& p1, Point3& p2, Point3& normal) const;

  int pointCount() const { return static_cast<int>(points_.size()); }
  int diagonalCount() const { return static_cast<int>(diagonals_.size()); }
  int triangleCount() const { return static_cast<int>(triangles_.size()); }
  const CellPoint& point(int i) const { return points_[i]; }
  const std::array<int, 2>& diagonal(int i) const { return diagonals_[i]; }
  const std::array<int, 3>& triangleIndices(int i) const { return triangles_[i]; }

 private:
  void addPiece(const Section& s, bool alongX, int from, int to, int innerTag);
  void addPoint(const Section& s, bool alongX, int i, int tag);
  void stripTriangulate();
  void swapDiagonals();
  bool allowed(int a, int b) const;
  float squaredLength(int a, int b) const;
  // The two triangles holding the diagonal a-b, the one of lower index first; false when the
  // diagonal has fewer than two.
  bool edgeTriangles(int a, int b, int& t1, int& t2) const;

  std::vector<CellPoint> points_;
  std::vector<std::array<int, 2>> diagonals_;
  std::vector<std::array<int, 3>> triangles_;
};

}  // namespace scan
