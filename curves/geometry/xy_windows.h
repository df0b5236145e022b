// XY windows: axis-parallel rectangles in the XY plane.
//
// Two layouts of the same four REALs: the window record (xmin, ymin, xmax, ymax) and the row of
// a window table (xmin, xmax, ymin, ymax), rows numbered from 1. Every building or copying
// routine takes a margin r: minima are lowered by r and maxima raised by r (r = 0 copies
// unchanged). Containment and overlap are closed: touching counts.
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
void window_of_point(const Point3& p, float r, WindowRecord& w);
// The box of a and b (smaller value as minimum on each axis), enlarged.
void window_of_two_points(const Point3& a, const Point3& b, float r, WindowRecord& w);
void window_of_coords(WindowRecord& w, float x1, float y1, float x2, float y2, float r);
// The box of the elements first..last (either direction), enlarged. Bounds start at
// kWindowStartMin / kWindowStartMax, so a range holding no element of the array gives the
// inverted window that contains and overlaps nothing; a single point gives a box of size 2r.
void window_of_polyline(ConstPointArray points, int first, int last, float r, WindowRecord& w);
void window_of_bounds(WindowRecord& w, float xmin, float xmax, float ymin, float ymax, float r);
void enlarge_window(WindowRecord& out, const WindowRecord& w, float r);
void window_from_row(WindowRecord& out, ConstWindowTable table, int i, float r);
void store_window_row(WindowTable table, int i, const WindowRecord& w, float r);
void store_window_row_bounds(WindowTable table, int i, float xmin, float xmax, float ymin,
                             float ymax, float r);
void copy_window_row(WindowTable table, int i, ConstWindowTable source, int j, float r);
void window_bounds(float& xmin, float& xmax, float& ymin, float& ymax, const WindowRecord& w,
                   float r);
void window_row_bounds(float& xmin, float& xmax, float& ymin, float& ymax, ConstWindowTable table,
                       int i, float r);
void enlarge_bounds(float& xmin, float& xmax, float& ymin, float& ymax, float xmin_in,
                    float xmax_in, float ymin_in, float ymax_in, float r);

// 1 when the windows overlap or touch, else 0.
int windows_intersect(const WindowRecord& a, const WindowRecord& b);
// 1 when xmin <= p.x <= xmax and ymin <= p.y <= ymax, else 0.
int point_in_window(const Point3& p, const WindowRecord& w);
// 1 when all four corners of a lie inside b, else 0.
int window_in_window(const WindowRecord& a, const WindowRecord& b);
// Distance from p to the farthest corner of the window.
float window_far_corner_distance(const WindowRecord& w, const Point3& p);
// The centre; only x and y of out are set.
void window_centre(Point3& out, const WindowRecord& w);

}  // namespace kvx
