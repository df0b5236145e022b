#include "curves/geometry/point.h"

#include "curves/geometry/version_stamps.h"

namespace kvx {

void set_xyz(float& x, float& y, float& z, float xin, float yin, float zin) {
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

void copy_point(Point3& destination, const Point3& source) { destination = source; }

void set_point(Point3& p, float x, float y, float z) { p = Point3{x, y, z}; }

void get_point(Point3& destination, ConstPointArray points, int i) {
  destination = element(points, i);
}

void copy_array_point(PointArray destination, int i, ConstPointArray source, int j) {
  element(destination, i) = element(source, j);
}

void put_point_xyz(PointArray points, int i, float x, float y, float z) {
  element(points, i) = Point3{x, y, z};
}

void put_point(PointArray points, int i, const Point3& p) { element(points, i) = p; }

void midpoint3(Point3& out, const Point3& a, const Point3& b) {
  out = Point3{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f};
}

}  // namespace kvx
