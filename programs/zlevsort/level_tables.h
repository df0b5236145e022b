// The in-memory tables of one level of zlevsort: points, windows, contours and sub-levels, with
// their capacities and the conversion of REAL values to INTEGER.
//
// Every table is numbered from 1, as the index files and the record numbers are; storage is
// 0-based (entry n at [n - 1]).
//   points    point n: x, y, z REAL
//   windows   window w: row (xmin, xmax, ymin, ymax, curves/geometry/xy_windows.h) and the range
//             first..last of its points. When a piece is longer than one window the next window
//             starts with the last point of the previous one (a shared point); the first window
//             of a piece starts with a fresh point. Two consecutive windows whose ranges share a
//             point therefore belong to one piece.
//   courbe    contour c: its first window; the windows of c are courbe(c) .. courbe(c+1) - 1
//             (the table holds one entry more than there are contours)
//   niveau    sub-level s: its first contour; the contours of s are niveau(s) .. niveau(s+1) - 1
//             (one entry more than there are sub-levels)
// The tables hold one level at a time: each read starts them afresh.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "curves/geometry/point.h"
#include "curves/geometry/xy_windows.h"

namespace kvx::zlevsort {

// Numbered fatal error of every table overflow.
inline constexpr int kOverflowError = 11;

// Capacities of a level, refused with fatal error kOverflowError and its text: at most 99999
// windows, 49999 contours and 49999 sub-levels.
inline constexpr int kWindowLimit = 100000;
inline constexpr int kContourLimit = 50000;
inline constexpr int kSublevelLimit = 50000;
inline constexpr const char* kWindowOverflowText = "procedure lecture variable t_fen";
inline constexpr const char* kContourOverflowText = "procedure lecture variable courbe";
inline constexpr const char* kSublevelOverflowText = "procedure lecture variable niveau";

// Points a piece's first window holds; later windows of the piece hold the shared point and as
// many new points again.
inline constexpr int kWindowPoints = 100;

// Distance between the index keys of two consecutive levels.
inline constexpr std::int32_t kKeyStep = 100000;

struct LevelTables {
  std::vector<Point3> points;
  std::vector<WindowRow> rows;
  std::vector<int> window_first;
  std::vector<int> window_last;
  std::vector<int> courbe{1};
  std::vector<int> niveau{1};

  int point_count() const { return static_cast<int>(points.size()); }
  int window_count() const { return static_cast<int>(rows.size()); }
  int contour_count() const { return static_cast<int>(courbe.size()) - 1; }
  int sublevel_count() const { return static_cast<int>(niveau.size()) - 1; }

  const Point3& point(int n) const { return points[static_cast<std::size_t>(n - 1)]; }
  const WindowRow& row(int w) const { return rows[static_cast<std::size_t>(w - 1)]; }
  int first_point(int w) const { return window_first[static_cast<std::size_t>(w - 1)]; }
  int last_point(int w) const { return window_last[static_cast<std::size_t>(w - 1)]; }
  // Windows of contour c and contours of sub-level s, as inclusive ranges.
  int first_window(int c) const { return courbe[static_cast<std::size_t>(c - 1)]; }
  int last_window(int c) const { return courbe[static_cast<std::size_t>(c)] - 1; }
  int first_contour(int s) const { return niveau[static_cast<std::size_t>(s - 1)]; }
  int last_contour(int s) const { return niveau[static_cast<std::size_t>(s)] - 1; }
};

// REAL to INTEGER as the tool parameters and counts are taken: truncation toward zero, clamped
// to the int32 range; NaN gives 0.
inline std::int32_t truncate_to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace kvx::zlevsort
