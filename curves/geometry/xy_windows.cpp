#include "curves/geometry/xy_windows.h"

#include <algorithm>
#include <cmath>

#include "curves/geometry/version_stamps.h"

namespace kvx {

namespace {

WindowRecord enlarged(float xmin, float ymin, float xmax, float ymax, float r) {
  return WindowRecord{xmin - r, ymin - r, xmax + r, ymax + r};
}

WindowRow& row(WindowTable table, int i) { return table[static_cast<std::size_t>(i - 1)]; }
const WindowRow& row(ConstWindowTable table, int i) {
  return table[static_cast<std::size_t>(i - 1)];
}

}  // namespace

void window_of_point(const Point3& p, float r, WindowRecord& w) {
  curves_internal::store_stamp(curves_internal::kStampFenetre);
  w = enlarged(p.x, p.y, p.x, p.y, r);
}

void window_of_two_points(const Point3& a, const Point3& b, float r, WindowRecord& w) {
  window_of_coords(w, a.x, a.y, b.x, b.y, r);
}

void window_of_coords(WindowRecord& w, float x1, float y1, float x2, float y2, float r) {
  w = enlarged(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), r);
}

void window_of_polyline(ConstPointArray points, int first, int last, float r, WindowRecord& w) {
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
  w = enlarged(xmin, ymin, xmax, ymax, r);
}

void window_of_bounds(WindowRecord& w, float xmin, float xmax, float ymin, float ymax, float r) {
  w = enlarged(xmin, ymin, xmax, ymax, r);
}

void enlarge_window(WindowRecord& out, const WindowRecord& w, float r) {
  out = enlarged(w.xmin, w.ymin, w.xmax, w.ymax, r);
}

void window_from_row(WindowRecord& out, ConstWindowTable table, int i, float r) {
  const WindowRow& s = row(table, i);
  out = enlarged(s.xmin, s.ymin, s.xmax, s.ymax, r);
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
  xmin = xmin_in - r;
  xmax = xmax_in + r;
  ymin = ymin_in - r;
  ymax = ymax_in + r;
}

int windows_intersect(const WindowRecord& a, const WindowRecord& b) {
  if (a.xmin > b.xmax || b.xmin > a.xmax || a.ymin > b.ymax || b.ymin > a.ymax) return 0;
  return 1;
}

int point_in_window(const Point3& p, const WindowRecord& w) {
  return w.xmin <= p.x && p.x <= w.xmax && w.ymin <= p.y && p.y <= w.ymax ? 1 : 0;
}

int window_in_window(const WindowRecord& a, const WindowRecord& b) {
  const Point3 corners[] = {{a.xmin, a.ymin, 0.0f},
                            {a.xmax, a.ymin, 0.0f},
                            {a.xmin, a.ymax, 0.0f},
                            {a.xmax, a.ymax, 0.0f}};
  for (const Point3& c : corners) {
    if (point_in_window(c, b) == 0) return 0;
  }
  return 1;
}

float window_far_corner_distance(const WindowRecord& w, const Point3& p) {
  const float dx = std::max(std::fabs(w.xmax - p.x), std::fabs(p.x - w.xmin));
  const float dy = std::max(std::fabs(w.ymax - p.y), std::fabs(p.y - w.ymin));
  return std::sqrt(dx * dx + dy * dy);
}

void window_centre(Point3& out, const WindowRecord& w) {
  out.x = (w.xmin + w.xmax) * 0.5f;
  out.y = (w.ymin + w.ymax) * 0.5f;
}

}  // namespace kvx
