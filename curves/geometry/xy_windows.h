// XY windows: axis-parallel rectangles in the XY plane.
//
// Two layouts of the same four REALs: the window record (xmin, ymin, xmax, ymax) and the row of
// a window table (xmin, xmax, ymin, ymax), rows numbered from 1. Every building or copying
// routine takes a margin r: minima are lowered by r and maxima raised by r (r = 0 copies
// unchanged). Containment and overlap are closed: touching counts.
//
// A routine with one result returns it. Where the calculators' computation code calls a builder
// with its window in an argument, that by-reference form sits beside the value form and stores
// what the value form returns. The bounds routines have four results and store them in their
// first four arguments; the row routines store into the caller's table.
#pragma once

#include <span>

#include "curves/geometry/point.h"

namespace kvx {

struct WindowRecord {
  float xmin = 0.0f;
  float ymin = 0.0f;
  float xmax = 0.0f;
  float ymax = 0.0f;
};

struct WindowRow {
  float xmin = 0.0f;
  float xmax = 0.0f;
  float ymin = 0.0f;
  float ymax = 0.0f;
};

using WindowTable = std::span<WindowRow>;
using ConstWindowTable = std::span<const WindowRow>;

// Start values of the bounds of window_of_polyline (model units).
inline constexpr float kWindowStartMin = 99999.0f;
inline constexpr float kWindowStartMax = -99999.0f;

// (p.x - r, p.y - r, p.x + r, p.y + r)
WindowRecord window_of_point(const Point3& p, float r);
inline void window_of_point(const Point3& p, float r, WindowRecord& w) {
  w = window_of_point(p, r);
}
// The box of a and b (smaller value as minimum on each axis), enlarged.
WindowRecord window_of_two_points(const Point3& a, const Point3& b, float r);
inline void window_of_two_points(const Point3& a, const Point3& b, float r, WindowRecord& w) {
  w = window_of_two_points(a, b, r);
}
// The box of (x1, y1) and (x2, y2), enlarged.
WindowRecord window_of_coords(float x1, float y1, float x2, float y2, float r);
inline void window_of_coords(WindowRecord& w, float x1, float y1, float x2, float y2, float r) {
  w = window_of_coords(x1, y1, x2, y2, r);
}
// The box of the elements first..last (either direction), enlarged. Bounds start at
// kWindowStartMin / kWindowStartMax, so a range holding no element of the array gives the
// inverted window that contains and overlaps nothing; a single point gives a box of size 2r.
WindowRecord window_of_polyline(ConstPointArray points, int first, int last, float r);
inline void window_of_polyline(ConstPointArray points, int first, int last, float r,
                               WindowRecord& w) {
  w = window_of_polyline(points, first, last, r);
}
// The record of four bounds, enlarged.
WindowRecord window_of_bounds(float xmin, float xmax, float ymin, float ymax, float r);
inline void window_of_bounds(WindowRecord& w, float xmin, float xmax, float ymin, float ymax,
                             float r) {
  w = window_of_bounds(xmin, xmax, ymin, ymax, r);
}
// A copy of w, enlarged.
WindowRecord enlarge_window(const WindowRecord& w, float r);
inline void enlarge_window(WindowRecord& out, const WindowRecord& w, float r) {
  out = enlarge_window(w, r);
}
// The record of row i, enlarged.
WindowRecord window_from_row(ConstWindowTable table, int i, float r);
inline void window_from_row(WindowRecord& out, ConstWindowTable table, int i, float r) {
  out = window_from_row(table, i, r);
}

// Row i of table := the record w, the four bounds, or row j of source; enlarged.
void store_window_row(WindowTable table, int i, const WindowRecord& w, float r);
void store_window_row_bounds(WindowTable table, int i, float xmin, float xmax, float ymin,
                             float ymax, float r);
void copy_window_row(WindowTable table, int i, ConstWindowTable source, int j, float r);

// The four bounds of a record, of row i, or of the four given bounds; enlarged.
void window_bounds(float& xmin, float& xmax, float& ymin, float& ymax, const WindowRecord& w,
                   float r);
void window_row_bounds(float& xmin, float& xmax, float& ymin, float& ymax, ConstWindowTable table,
                       int i, float r);
void enlarge_bounds(float& xmin, float& xmax, float& ymin, float& ymax, float xmin_in,
                    float xmax_in, float ymin_in, float ymax_in, float r);

// True when the windows overlap or touch.
bool windows_intersect(const WindowRecord& a, const WindowRecord& b);
// True when xmin <= p.x <= xmax and ymin <= p.y <= ymax.
bool point_in_window(const Point3& p, const WindowRecord& w);
// True when all four corners of a lie inside b.
bool window_in_window(const WindowRecord& a, const WindowRecord& b);
// Distance from p to the farthest corner of the window.
float window_far_corner_distance(const WindowRecord& w, const Point3& p);
// The centre, with z = 0. The by-reference form sets only x and y of out.
Point3 window_centre(const WindowRecord& w);
inline void window_centre(Point3& out, const WindowRecord& w) {
  const Point3 c = window_centre(w);
  out.x = c.x;
  out.y = c.y;
}

}  // namespace kvx
