// Point triples and point arrays, and the moves of points in and out of point arrays.
//
// A point array is the caller's array of point triples, seen as a span; its elements are
// numbered from 1 as in the curve files and index ranges (element i is points[i - 1]). A
// polyline is an index range first..last of a point array. Copies move the 32-bit patterns
// unchanged.
//
// A routine with one result returns it. Where the calculators' computation code calls a routine
// with its result in an argument, that by-reference form sits beside the value form and stores
// what the value form returns.
#pragma once

#include <bit>
#include <cstddef>
#include <limits>
#include <span>

namespace kvx {

static_assert(std::numeric_limits<float>::is_iec559, "REAL must be IEEE single precision");
static_assert(std::endian::native == std::endian::little, "files are little-endian");

// x, y, z as 32-bit REALs.
struct Point3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

using PointArray = std::span<Point3>;
using ConstPointArray = std::span<const Point3>;

// Element i (from 1) of a point array; the caller keeps 1 <= i <= size.
inline Point3& element(PointArray points, int i) { return points[static_cast<std::size_t>(i - 1)]; }
inline const Point3& element(ConstPointArray points, int i) {
  return points[static_cast<std::size_t>(i - 1)];
}

// True when element i exists in an array of `size` elements.
inline bool has_element(std::size_t size, int i) {
  return i >= 1 && static_cast<std::size_t>(i) <= size;
}

// Point moves. The array forms take a 1-based element index that the caller keeps inside the
// array. Routines with three scalar results store them in their first three arguments.
void set_xyz(float& x, float& y, float& z, float xin, float yin, float zin);
void point_to_xyz(float& x, float& y, float& z, const Point3& p);
void get_point_xyz(float& x, float& y, float& z, ConstPointArray points, int i);

Point3 copy_point(const Point3& source);
inline void copy_point(Point3& destination, const Point3& source) {
  destination = copy_point(source);
}
Point3 set_point(float x, float y, float z);
inline void set_point(Point3& p, float x, float y, float z) { p = set_point(x, y, z); }
// Element i.
Point3 get_point(ConstPointArray points, int i);
inline void get_point(Point3& destination, ConstPointArray points, int i) {
  destination = get_point(points, i);
}

// Stores into the caller's array: element i of destination := element j of source, and
// element i := (x, y, z) or p.
void copy_array_point(PointArray destination, int i, ConstPointArray source, int j);
void put_point_xyz(PointArray points, int i, float x, float y, float z);
void put_point(PointArray points, int i, const Point3& p);

// (a + b) / 2 on each coordinate.
Point3 midpoint3(const Point3& a, const Point3& b);
inline void midpoint3(Point3& out, const Point3& a, const Point3& b) { out = midpoint3(a, b); }

}  // namespace kvx
