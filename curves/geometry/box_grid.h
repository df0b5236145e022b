// A uniform grid over the XY plane that answers "which boxes may hold this point".
//
// Items 0..n-1 are inserted with closed boxes [xmin, xmax] x [ymin, ymax] (doubles). For a point,
// candidates() lists, in ascending item order, every item whose box holds the point (bounds
// included), and possibly others; the caller applies its own exact test to each candidate. So a
// scan "for every item in order whose box holds p" gives the same answer over the candidates.
//
// Guarantees:
//   - superset: an item whose box holds (x, y) is always a candidate of (x, y), whatever the
//     values (infinite bounds and coordinates included). The cell of a coordinate is a clamped
//     floor, a non-decreasing function of the coordinate, so a box's cell range covers the cell
//     of every point inside it;
//   - a box that holds no point (xmin > xmax, ymin > ymax, or a bound that is not a number) is
//     left out, and a point with a coordinate that is not a number has no candidates;
//   - size: the grid has at most 4n + 16 cells and at most 16n + 16 (item, cell) entries; the
//     cell side is doubled until both hold, so memory stays linear in n whatever the boxes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kvx {

struct GridBox {
  double xmin = 0.0;
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
};

class BoxGrid {
 public:
  BoxGrid() = default;
  explicit BoxGrid(std::span<const GridBox> boxes);

  // Items whose box may hold (x, y), ascending.
  std::span<const int> candidates(double x, double y) const;

 private:
  int cell_x(double x) const;
  int cell_y(double y) const;

  double x0_ = 0.0;
  double y0_ = 0.0;
  double inv_side_ = 1.0;
  int nx_ = 0;
  int ny_ = 0;
  std::vector<std::int64_t> offsets_;  // cell c holds items_[offsets_[c] .. offsets_[c + 1] - 1]
  std::vector<int> items_;
};

}  // namespace kvx
