// Geometry of the scan programs: the point types, the `Section` that holds one scan section, the
// tolerances they share, the point identity test and the in-place reduction of polylines by a
// chord tolerance. All arithmetic is single precision, as the scan data are stored.
#pragma once

#include <cmath>
#include <vector>

namespace scan {

// A point of a section: u is the abscissa along the section (y for a section at constant x, x
// for a section at constant y), z the height.
struct Point2 {
  float u = 0;
  float z = 0;
};

// A point or a vector in space.
struct Point3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

inline Point3 operator-(const Point3& a, const Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Point3 operator/(const Point3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - a.y * b.x};
}
inline float dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(const Point3& a) { return std::sqrt(dot(a, a)); }
inline float squaredDistance(const Point3& a, const Point3& b) {
  const Point3 d = a - b;
  return dot(d, d);
}
inline float distance(const Point3& a, const Point3& b) { return std::sqrt(squaredDistance(a, b)); }

// One scan section in the plane of a constant coordinate (x for the X family, y for the Y
// family): a growable run of points, reused for the whole run (cleared, never shrunk).
//
// Contract:
//   - 0 <= count() <= capacity();
//   - add() grows the storage when it is full, to capacity + capacity / 2 (at least 2 points),
//     keeping the points; a failed allocation prints "\a*** Section::Section : malloc failure"
//     (construction) or "... realloc failure" (growth) on standard error and ends the program
//     with exit code -1;
//   - point(i), count() and coordinate() return references: callers truncate a section by
//     assigning a smaller count and set its coordinate through coordinate().
class Section {
 public:
  explicit Section(int capacity);

  void add(float u, float z) {
    if (count_ == capacity()) grow();
    points_[count_++] = Point2{u, z};
  }
  Point2& point(int i) { return points_[i]; }
  const Point2& point(int i) const { return points_[i]; }
  int& count() { return count_; }
  int count() const { return count_; }
  float& coordinate() { return coordinate_; }
  float coordinate() const { return coordinate_; }
  int capacity() const { return static_cast<int>(points_.size()); }
  Point2* data() { return points_.data(); }
  const Point2* data() const { return points_.data(); }

  void clear() { count_ = 0; }
  // Clears the section, appends every point of `other` in order and takes its coordinate.
  void copy(const Section& other);

 private:
  void grow();

  std::vector<Point2> points_;  // size() is the capacity
  int count_ = 0;
  float coordinate_ = 0;
};

// Default tolerances (mm). The chord tolerance bounds the distance of a dropped point from the
// chord that replaces it; the point tolerance is the distance under which two points are one.
inline constexpr float kDefaultChordTolerance = 0.02f;
inline constexpr float kDefaultPointTolerance = 0.0001f;

// The tolerances are module state, each kept with its square; these set t and t * t.
void setReductionTolerance(float t);
void setPointTolerance(float t);
// The point tolerance in force (for searches that must reach every point samePoint accepts).
float pointTolerance();
// Puts both tolerances back to their defaults (for tests).
void resetGeomTolerances();

// True when the squared distance of p and q is not above the point tolerance squared.
bool samePoint(const Point3& p, const Point3& q);
// The negation of samePoint: true when the squared distance is above the tolerance squared.
bool pointsDiffer(const Point3& p, const Point3& q);

// Reduce a polyline in place by the chord tolerance and return the new count, also stored
// through `count`. Guarantees:
//   - a polyline of at most two points is unchanged;
//   - the first and the last points are always kept, and kept points keep their order;
//   - a point is dropped only when every point since the last kept one lies within the chord
//     tolerance of the straight line (not the segment) from the last kept point to the point
//     after it; when the two ends of that chord coincide every point counts as within;
//   - at most 29 consecutive points are dropped: the 30th after a kept point is kept untested;
//   - no allocation: kept points are copied forward in the same array.
// The 2-D form works on (u, z), the 3-D form on (x, y, z).
int reducePolyline2D(int& count, Point2* points);
int reducePolyline3D(int& count, Point3* points);

}  // namespace scan
