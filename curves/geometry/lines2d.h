// Lines in the plane: the normal of a direction, segment intersection, the point at a
// parameter.
//
// normal2 and segments_intersect2 have two results each and store them in their last two
// arguments. point_at_parameter returns its point; its by-reference form, in the argument order
// the calculators' computation code calls it with, stores the same point.
#pragma once

#include "curves/geometry/point.h"

namespace kvx {

// |det| below which two segments count as parallel (units squared); also the distance in
// parameter units within which a crossing counts as lying at an end of a segment.
inline constexpr float kParallelDet = 1e-6f;
inline constexpr float kEndParameter = 1e-6f;
// Sideways shift (model units) of one end that settles a crossing found at a segment end.
inline constexpr float kEndShift = 0.01f;

// (dy, -dx) / sqrt(dx^2 + dy^2); the zero vector gives (0, 0).
void normal2(float dx, float dy, float& nx, float& ny);

// Crossing of segment 1 (P1 to P2) with segment 2 (P3 to P4). found is 1 when they cross, else
// 0. Unless the segments are parallel, t receives the parameter of the crossing of the two
// lines on segment 1 (found or not); for parallel segments it is left unchanged. A crossing within
// kEndParameter of an end is settled by shifting one end sideways by kEndShift and solving again:
//   at P3: P3 moves along the normal of segment 1; found when the new t2 >= 0;
//   at P4: P4 moves likewise; found when the new t2 <= 1;
//   at P1 or P2: P1 moves along the normal of P3 - P4; found when the new t1 >= 0.
// A shifted pair that becomes parallel is no crossing.
void segments_intersect2(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, int& found, float& t);

// a + t (b - a), all three coordinates.
Point3 point_at_parameter(const Point3& a, const Point3& b, float t);
inline void point_at_parameter(const Point3& a, const Point3& b, Point3& out, float t) {
  out = point_at_parameter(a, b, t);
}

}  // namespace kvx
