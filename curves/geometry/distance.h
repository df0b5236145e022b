// Products, distances of points to segments and lines, nearest segments of polylines.
//
// All arithmetic is done in 32-bit REALs. Distances to segments and lines are returned squared;
// the "2" forms use only x and y. Segment parameter t: 0 at a, 1 at b.
//
// Degenerate segment (squared length below kDegenerateSqLength): every distance routine returns
// the squared distance from p to b with t = 0 (sqdist_foot_inside2: kFarDistance, t unchanged).
// The line routines follow the same rule, so no routine divides by a zero length.
//
// Nearest searches scan the segments first..last-1 (elements i and i+1) or the vertices
// first..last of a point array in increasing order and keep the first strict minimum; the index
// result is 0 when nothing beats the start value. Only elements that exist in the array take part,
// so a range reaching past the array never reads outside it.
//
// A routine with one result returns it; where the calculators' computation code calls a routine
// with its result in an argument, that by-reference form sits beside the value form and stores
// what the value form returns. The routines with several results (the segment distances and
// their parameter, the nearest searches) return the main one, or none, and store the others in
// their out arguments.
#pragma once

#include "curves/geometry/point.h"

namespace kvx {

// Squared length (model units squared) below which a segment counts as a point.
inline constexpr float kDegenerateSqLength = 1e-6f;
// Start value of the nearest searches and the "no foot on the segment" result (squared units).
inline constexpr float kFarDistance = 99999.0f;
// Start value of nearest_segment2_end (squared units).
inline constexpr float kHugeDistance = 1e37f;
// |c| below which one step of turning_angle counts as straight (cross product, units squared).
inline constexpr float kStraightCross = 1e-6f;

float dot3(const Point3& a, const Point3& b);
// (a.y b.z - b.y a.z, b.x a.z - a.x b.z, a.x b.y - b.x a.y)
Point3 cross3(const Point3& a, const Point3& b);
inline void cross3(const Point3& a, const Point3& b, Point3& out) { out = cross3(a, b); }
// b - a
Point3 vec_sub(const Point3& a, const Point3& b);
inline void vec_sub(Point3& out, const Point3& a, const Point3& b) { out = vec_sub(a, b); }
float sqnorm3(const Point3& a);
float sqdist3(const Point3& a, const Point3& b);
float sqdist2(const Point3& a, const Point3& b);
// Squared 2D distance from a to (x, y); z is ignored.
float sqdist2_xyz(const Point3& a, float x, float y, float z);
float dist3(const Point3& a, const Point3& b);
float dist2(const Point3& a, const Point3& b);

// Squared 3D distance from p to the segment a-b.
float sqdist_point_segment3(const Point3& a, const Point3& b, const Point3& p);
// Squared 2D distance from p to the segment a-b; t receives the unclamped foot parameter.
float sqdist_point_segment2(const Point3& a, const Point3& b, const Point3& p, float& t);
// As sqdist_point_segment2, with t clamped to 0 or 1 when the foot falls outside the segment.
float sqdist_point_segment2_end(const Point3& a, const Point3& b, const Point3& p, float& t);
// Squared 2D distance to the foot when it lies on the segment (0 <= t <= 1), else kFarDistance
// (t still receives the foot parameter). A segment whose squared length is not above
// kDegenerateSqLength gives kFarDistance and leaves t unchanged.
float sqdist_foot_inside2(const Point3& a, const Point3& b, const Point3& p, float& t);
// Squared distance from p to the line a-b and the foot parameter, without clamping.
float sqdist_point_line3(const Point3& a, const Point3& b, const Point3& p, float& t);
float sqdist_point_line2(const Point3& a, const Point3& b, const Point3& p, float& t);

// Nearest segment of the polyline first..last: distance and the index of its first element.
void nearest_segment3(ConstPointArray points, int first, int last, const Point3& p, float& distance,
                      int& index);
void nearest_segment2(ConstPointArray points, int first, int last, const Point3& p, float& distance,
                      int& index);
// Nearest segment whose foot lies on it, and that foot (a + t (b - a), all three coordinates).
// foot is left unchanged when no segment qualifies.
void nearest_segment2_foot(ConstPointArray points, int first, int last, const Point3& p,
                           float& distance, int& index, Point3& foot);
// Nearest point of the polyline: index of the segment, plus 1 when that point is the segment's
// end (t = 1); nearest receives a + t (b - a). Start value kHugeDistance.
void nearest_segment2_end(ConstPointArray points, int first, int last, const Point3& p,
                          float& distance, int& index, Point3& nearest);
// Nearest vertex of first..last, 2D.
void nearest_vertex2(ConstPointArray points, int first, int last, const Point3& p, float& distance,
                     int& index);
// The segment of polyline 1 and the vertex of polyline 2 (inclusive range) closest to each
// other in 2D; both 0 when nothing is nearer than kFarDistance.
void nearest_segment_pair(ConstPointArray points1, int first1, int last1, ConstPointArray points2,
                          int first2, int last2, int& segment, int& vertex);

// Total turning in degrees of the closed polyline first..last (its last point repeats the first),
// in steps of 4 points when last - first > 9, else of 1; prints the console record "angle: "
// and the value. A range of fewer than three points (last - first < 2), or one that reaches
// outside the array, turns by 0.
float turning_angle(ConstPointArray points, int first, int last);
inline void turning_angle(ConstPointArray points, int first, int last, float& angle) {
  angle = turning_angle(points, first, last);
}

}  // namespace kvx
