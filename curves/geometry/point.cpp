/*
 * Moves points between scalars, Point3 values and arrays, with indices from 1 turned into span
 * positions by element(). Nothing here checks an index, so callers must keep it in range.
 */
#include "curves/geometry/point.h"

#include "curves/geometry/version_stamps.h"

namespace kvx {

void set_xyz(float& x, float& y, float& z, float xin, float yin, float zin) {
  // Of the moves here, only this one also stores a stamp.
  curves_internal::store_stamp(curves_internal::kStampPoint);
  x = xin;
  y = yin;
  z = zin;
}

void point_to_xyz(float& x, float& y, float& z, const Point3& p) {
  x = p.x;
  y = p.y;
  z = p.z;
}

void get_point_xyz(float& x, float& y, float& z, ConstPointArray points, int i) {
  point_to_xyz(x, y, z, element(points, i));
}

Point3 copy_point(const Point3& source) { return source; }

Point3 set_point(float x, float y, float z) { return Point3{x, y, z}; }

Point3 get_point(ConstPointArray points, int i) { return element(points, i); }

void copy_array_point(PointArray destination, int i, ConstPointArray source, int j) {
  // One whole element is copied by value, so both spans may view the same array, even with i equal
  // to j.
  element(destination, i) = element(source, j);
}

void put_point_xyz(PointArray points, int i, float x, float y, float z) {
  element(points, i) = Point3{x, y, z};
}

void put_point(PointArray points, int i, const Point3& p) { element(points, i) = p; }

Point3 midpoint3(const Point3& a, const Point3& b) {
  return Point3{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f};
}

}  // namespace kvx
