/*
 * Builds, converts, enlarges and tests axis-parallel XY rectangles held either as records or as
 * rows of a caller's table. Record builders end in one helper that applies the margin, and row
 * writers end in store_window_row_bounds, which applies it in the row's field order. Each path
 * applies its margin once, so forwarding routines must hand r on without adding it themselves.
 */
#include "curves/geometry/xy_windows.h"

#include <algorithm>
#include <cmath>

#include "curves/geometry/version_stamps.h"

namespace kvx {

namespace {

// Arguments come in record order, xmin, ymin, xmax, ymax. A negative r shrinks the window.
WindowRecord enlarged(float xmin, float ymin, float xmax, float ymax, float r) {
  return WindowRecord{xmin - r, ymin - r, xmax + r, ymax + r};
}

// The index is not checked: i must lie between 1 and table.size().
WindowRow& row(WindowTable table, int i) { return table[static_cast<std::size_t>(i - 1)]; }
const WindowRow& row(ConstWindowTable table, int i) {
  return table[static_cast<std::size_t>(i - 1)];
}

}  // namespace

WindowRecord window_of_point(const Point3& p, float r) {
  // Among the routines here only this one stores a stamp, so calling it also changes the program
  // identification.
  curves_internal::store_stamp(curves_internal::kStampFenetre);
  return enlarged(p.x, p.y, p.x, p.y, r);
}

WindowRecord window_of_two_points(const Point3& a, const Point3& b, float r) {
  return window_of_coords(a.x, a.y, b.x, b.y, r);
}

WindowRecord window_of_coords(float x1, float y1, float x2, float y2, float r) {
  return enlarged(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), r);
}

WindowRecord window_of_polyline(ConstPointArray points, int first, int last, float r) {
  // The start minimum lies above the start maximum, so the first point replaces both as long as
  // its coordinates lie between -99999 and 99999.
  float xmin = kWindowStartMin, ymin = kWindowStartMin;
  float xmax = kWindowStartMax, ymax = kWindowStartMax;
  // The bounds do not depend on the direction of the range; only its elements that exist in
  // the array take part.
  const long long lo = std::max(std::min(first, last), 1);
  const long long hi = std::min<long long>(std::max(first, last), points.size());
  for (long long i = lo; i <= hi; ++i) {
    const Point3& p = points[static_cast<std::size_t>(i - 1)];
    xmin = std::min(xmin, p.x);
    ymin = std::min(ymin, p.y);
    xmax = std::max(xmax, p.x);
    ymax = std::max(ymax, p.y);
  }
  return enlarged(xmin, ymin, xmax, ymax, r);
}

// The parameters pair the bounds by axis, while enlarged wants both minima first; the two middle
// values therefore change places. The bounds are taken as given, not sorted.
WindowRecord window_of_bounds(float xmin, float xmax, float ymin, float ymax, float r) {
  return enlarged(xmin, ymin, xmax, ymax, r);
}

WindowRecord enlarge_window(const WindowRecord& w, float r) {
  return enlarged(w.xmin, w.ymin, w.xmax, w.ymax, r);
}

WindowRecord window_from_row(ConstWindowTable table, int i, float r) {
  const WindowRow& s = row(table, i);
  return enlarged(s.xmin, s.ymin, s.xmax, s.ymax, r);
}

void store_window_row(WindowTable table, int i, const WindowRecord& w, float r) {
  store_window_row_bounds(table, i, w.xmin, w.xmax, w.ymin, w.ymax, r);
}

void store_window_row_bounds(WindowTable table, int i, float xmin, float xmax, float ymin,
                             float ymax, float r) {
  row(table, i) = WindowRow{xmin - r, xmax + r, ymin - r, ymax + r};
}

void copy_window_row(WindowTable table, int i, ConstWindowTable source, int j, float r) {
  const WindowRow& s = row(source, j);
  // The bounds are passed by value before the target row is written, so a row may be copied onto
  // itself to enlarge it.
  store_window_row_bounds(table, i, s.xmin, s.xmax, s.ymin, s.ymax, r);
}

void window_bounds(float& xmin, float& xmax, float& ymin, float& ymax, const WindowRecord& w,
                   float r) {
  enlarge_bounds(xmin, xmax, ymin, ymax, w.xmin, w.xmax, w.ymin, w.ymax, r);
}

void window_row_bounds(float& xmin, float& xmax, float& ymin, float& ymax, ConstWindowTable table,
                       int i, float r) {
  const WindowRow& s = row(table, i);
  enlarge_bounds(xmin, xmax, ymin, ymax, s.xmin, s.xmax, s.ymin, s.ymax, r);
}

void enlarge_bounds(float& xmin, float& xmax, float& ymin, float& ymax, float xmin_in,
                    float xmax_in, float ymin_in, float ymax_in, float r) {
  // The inputs are copies, so a caller may pass the same variables as input and output.
  xmin = xmin_in - r;
  xmax = xmax_in + r;
  ymin = ymin_in - r;
  ymax = ymax_in + r;
}

bool windows_intersect(const WindowRecord& a, const WindowRecord& b) {
  // Two windows are apart only when a gap separates them on some axis. The strict comparisons make
  // a shared edge count as overlap, and crossing windows are found even if neither holds a corner
  // of the other.
  return !(a.xmin > b.xmax || b.xmin > a.xmax || a.ymin > b.ymax || b.ymin > a.ymax);
}

bool point_in_window(const Point3& p, const WindowRecord& w) {
  // The z of p plays no part.
  return w.xmin <= p.x && p.x <= w.xmax && w.ymin <= p.y && p.y <= w.ymax;
}

bool window_in_window(const WindowRecord& a, const WindowRecord& b) {
  const Point3 corners[] = {{a.xmin, a.ymin, 0.0f},
                            {a.xmax, a.ymin, 0.0f},
                            {a.xmin, a.ymax, 0.0f},
                            {a.xmax, a.ymax, 0.0f}};
  for (const Point3& c : corners) {
    if (!point_in_window(c, b)) return false;
  }
  return true;
}

float window_far_corner_distance(const WindowRecord& w, const Point3& p) {
  // On each axis the farther side is taken, and the two together give the farthest corner: for x
  // 0..4, y 0..3 and p at the origin, dx = 4, dy = 3 and the result is 5.
  const float dx = std::max(std::fabs(w.xmax - p.x), std::fabs(p.x - w.xmin));
  const float dy = std::max(std::fabs(w.ymax - p.y), std::fabs(p.y - w.ymin));
  return std::sqrt(dx * dx + dy * dy);
}

Point3 window_centre(const WindowRecord& w) {
  return Point3{(w.xmin + w.xmax) * 0.5f, (w.ymin + w.ymax) * 0.5f, 0.0f};
}

}  // namespace kvx
