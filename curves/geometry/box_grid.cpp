#include "curves/geometry/box_grid.h"

#include <algorithm>
#include <cmath>

namespace kvx {
namespace {

bool holds_some_point(const GridBox& b) { return b.xmin <= b.xmax && b.ymin <= b.ymax; }

// Lowest and highest finite value among the bounds, for the extent of the grid.
struct Extent {
  double lo = 0.0;
  double hi = 0.0;
  bool any = false;
  void add(double v) {
    if (!std::isfinite(v)) return;
    if (!any) {
      lo = hi = v;
      any = true;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// Clamped floor of (v - origin) * inv_side into 0..n-1; -infinity maps to 0, +infinity to n-1.
int clamped_cell(double v, double origin, double inv_side, int n) {
  const double c = std::floor((v - origin) * inv_side);
  if (!(c > 0.0)) return 0;
  if (c >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<int>(c);
}

// Cells along one axis for a side: floor(extent / side) + 1, or a large count that the size test
// refuses when the quotient does not fit.
std::int64_t axis_cells(double extent, double side) {
  const double q = std::floor(extent / side);
  return q < 1e9 ? static_cast<std::int64_t>(q) + 1 : std::int64_t{1} << 40;
}

}  // namespace

int BoxGrid::cell_x(double x) const { return clamped_cell(x, x0_, inv_side_, nx_); }
int BoxGrid::cell_y(double y) const { return clamped_cell(y, y0_, inv_side_, ny_); }

BoxGrid::BoxGrid(std::span<const GridBox> boxes) {
  Extent ex;
  Extent ey;
  std::int64_t n = 0;
  for (const GridBox& b : boxes) {
    if (!holds_some_point(b)) continue;
    ++n;
    ex.add(b.xmin);
    ex.add(b.xmax);
    ey.add(b.ymin);
    ey.add(b.ymax);
  }
  x0_ = ex.lo;
  y0_ = ey.lo;
  const double w = ex.hi - ex.lo;
  const double h = ey.hi - ey.lo;
  const std::int64_t max_cells = 4 * n + 16;
  const std::int64_t max_entries = 16 * n + 16;

  double side = 1.0;
  if (w > 0.0 || h > 0.0) {
    const double area = w * h;
    side = area > 0.0 ? std::sqrt(area / static_cast<double>(std::max<std::int64_t>(n, 1)))
                      : std::max(w, h) / static_cast<double>(std::max<std::int64_t>(n, 1));
    side = std::max(side, std::max(w, h) / static_cast<double>(max_cells));
    if (!(side > 0.0) || !std::isfinite(side)) side = std::max(w, h);
    if (!(side > 0.0) || !std::isfinite(side)) side = 1.0;
  }
  // Doubles the side until the cell count and the entry count fit their budgets; a side that
  // is no longer finite leaves one cell for everything.
  for (;; side *= 2.0) {
    if (!std::isfinite(side)) {
      nx_ = ny_ = 1;
      inv_side_ = 0.0;
      break;
    }
    const std::int64_t cx = axis_cells(w, side);
    const std::int64_t cy = axis_cells(h, side);
    if (cx > max_cells || cy > max_cells / cx) continue;
    nx_ = static_cast<int>(cx);
    ny_ = static_cast<int>(cy);
    inv_side_ = 1.0 / side;
    std::int64_t entries = 0;
    for (const GridBox& b : boxes) {
      if (!holds_some_point(b)) continue;
      entries += static_cast<std::int64_t>(cell_x(b.xmax) - cell_x(b.xmin) + 1) *
                 (cell_y(b.ymax) - cell_y(b.ymin) + 1);
      if (entries > max_entries) break;
    }
    if (entries <= max_entries || (nx_ == 1 && ny_ == 1)) break;
  }

  // Counting pass, then filling in item order, so that every cell lists its items ascending.
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  offsets_.assign(cells + 1, 0);
  for (const GridBox& b : boxes) {
    if (!holds_some_point(b)) continue;
    const int x1 = cell_x(b.xmin), x2 = cell_x(b.xmax), y1 = cell_y(b.ymin), y2 = cell_y(b.ymax);
    for (int cy = y1; cy <= y2; ++cy)
      for (int cx = x1; cx <= x2; ++cx) ++offsets_[static_cast<std::size_t>(cy) * nx_ + cx + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) offsets_[c + 1] += offsets_[c];
  items_.resize(static_cast<std::size_t>(offsets_[cells]));
  std::vector<std::int64_t> fill(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const GridBox& b = boxes[i];
    if (!holds_some_point(b)) continue;
    const int x1 = cell_x(b.xmin), x2 = cell_x(b.xmax), y1 = cell_y(b.ymin), y2 = cell_y(b.ymax);
    for (int cy = y1; cy <= y2; ++cy)
      for (int cx = x1; cx <= x2; ++cx)
        items_[static_cast<std::size_t>(fill[static_cast<std::size_t>(cy) * nx_ + cx]++)] =
            static_cast<int>(i);
  }
}

std::span<const int> BoxGrid::candidates(double x, double y) const {
  if (nx_ == 0 || std::isnan(x) || std::isnan(y)) return {};
  const std::size_t c = static_cast<std::size_t>(cell_y(y)) * nx_ + cell_x(x);
  return std::span<const int>(items_).subspan(
      static_cast<std::size_t>(offsets_[c]),
      static_cast<std::size_t>(offsets_[c + 1] - offsets_[c]));
}

}  // namespace kvx
