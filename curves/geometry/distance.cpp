/*
 * Measures distances from points to vertices, segments and lines, in space or in the XY plane, and
 * sums the turning of a polyline. The point-to-segment routines project the point to a parameter t
 * along a to b (0 at a, 1 at b) and differ in what they do when t falls outside 0..1. The nearest_
 * searches run them over a one-based range of a point array and keep the smallest result. Apart
 * from dist2 and dist3, results are squared, including the distance outputs of the searches.
 */
#include "curves/geometry/distance.h"

#include <algorithm>
#include <cmath>

#include "curves/geometry/lines2d.h"
#include "curves/geometry/version_stamps.h"
#include "progsvc/numio/text_records.h"

namespace kvx {

namespace {

// The part of first..last (segments: first..last-1 as first elements) that exists in an array
// of n elements.
int clamp_first(int first) { return std::max(first, 1); }
int clamp_last(int last, std::size_t n) {
  // The comparison is made in long long so that a large n is not cut to int first; the result is
  // at most last, so it fits. With last = 10 and n = 6 the end is 6, and the segment loops stop at
  // segment 5.
  return static_cast<int>(std::min<long long>(last, static_cast<long long>(n)));
}

// Squared distance from p to the point of a + t d, in 2D or 3D.
float sq_to_foot3(const Point3& a, const Point3& d, float t, const Point3& p) {
  const Point3 f{a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
  return sqdist3(f, p);
}
float sq_to_foot2(const Point3& a, const Point3& d, float t, const Point3& p) {
  const float fx = a.x + t * d.x;
  const float fy = a.y + t * d.y;
  return (p.x - fx) * (p.x - fx) + (p.y - fy) * (p.y - fy);
}

// Foot parameter of p on a + t d in 2D; L is |d|^2 (not degenerate).
float foot2(const Point3& a, const Point3& d, float L, const Point3& p) {
  // The caller must have tested L against kDegenerateSqLength, since it is the divisor here.
  return ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / L;
}

// Distance to the segment with the foot clamped onto it (steps 3 and 4 of the segment rule).
float clamped2(const Point3& a, const Point3& b, const Point3& p, const Point3& d, float t) {
  if (t < 0.0f) return sqdist2(a, p);
  if (t > 1.0f) return sqdist2(b, p);
  return sq_to_foot2(a, d, t, p);
}

}  // namespace

float dot3(const Point3& a, const Point3& b) {
  // Storing the stamp changes the program identification, a side effect that the other products
  // and distances below do not have.
  curves_internal::store_stamp(curves_internal::kStampDistance);
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point3 cross3(const Point3& a, const Point3& b) {
  return Point3{a.y * b.z - b.y * a.z, b.x * a.z - a.x * b.z, a.x * b.y - b.x * a.y};
}

// The result runs from a to b, that is b - a, so vec_sub(a, p) is the vector from a to p.
Point3 vec_sub(const Point3& a, const Point3& b) { return Point3{b.x - a.x, b.y - a.y, b.z - a.z}; }

float sqnorm3(const Point3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }

float sqdist3(const Point3& a, const Point3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return dx * dx + dy * dy + dz * dz;
}

float sqdist2(const Point3& a, const Point3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// The unnamed last argument is a z that is accepted and ignored, so a caller can pass all three
// coordinates.
float sqdist2_xyz(const Point3& a, float x, float y, float) {
  const float dx = x - a.x, dy = y - a.y;
  return dx * dx + dy * dy;
}

float dist3(const Point3& a, const Point3& b) { return std::sqrt(sqdist3(a, b)); }
float dist2(const Point3& a, const Point3& b) { return std::sqrt(sqdist2(a, b)); }

float sqdist_point_segment3(const Point3& a, const Point3& b, const Point3& p) {
  const Point3 d = vec_sub(a, b);
  const float L = sqnorm3(d);
  if (L < kDegenerateSqLength) return sqdist3(p, b);
  const Point3 ap = vec_sub(a, p);
  // The product is written out because a call to dot3 would store the module stamp on each
  // distance.
  const float t = (ap.x * d.x + ap.y * d.y + ap.z * d.z) / L;
  if (t < 0.0f) return sqdist3(a, p);
  if (t > 1.0f) return sqdist3(b, p);
  return sq_to_foot3(a, d, t, p);
}

// The returned t is not clamped, so the caller can tell that the foot lies beyond an end. For a =
// (0,0), b = (10,0), p = (12,5): L = 100, t = 120 / 100 = 1.2, and the result is the squared
// distance to b, 4 + 25 = 29. A degenerate segment gives t = 0 although the distance is taken to
// b.
float sqdist_point_segment2(const Point3& a, const Point3& b, const Point3& p, float& t) {
  const Point3 d = vec_sub(a, b);
  const float L = d.x * d.x + d.y * d.y;
  if (L < kDegenerateSqLength) {
    t = 0.0f;
    return sqdist2(p, b);
  }
  t = foot2(a, d, L, p);
  return clamped2(a, b, p, d, t);
}

// The distance already belongs to the clamped foot, so only t needs correcting: the 1.2 of the
// example above becomes exactly 1.
float sqdist_point_segment2_end(const Point3& a, const Point3& b, const Point3& p, float& t) {
  const float dist = sqdist_point_segment2(a, b, p, t);
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return dist;
}

// Accepts only a foot on the segment, ends included; otherwise the result is kFarDistance, which a
// search starting from that value never selects. For a degenerate segment t is left unwritten.
float sqdist_foot_inside2(const Point3& a, const Point3& b, const Point3& p, float& t) {
  const Point3 d = vec_sub(a, b);
  const float L = d.x * d.x + d.y * d.y;
  // The negated comparison also turns away a length that is not a number.
  if (!(L > kDegenerateSqLength)) return kFarDistance;
  t = foot2(a, d, L, p);
  if (t < 0.0f || t > 1.0f) return kFarDistance;
  return sq_to_foot2(a, d, t, p);
}

// The line is unbounded, so t may take any value and no end distance replaces the one to the foot.
float sqdist_point_line3(const Point3& a, const Point3& b, const Point3& p, float& t) {
  const Point3 d = vec_sub(a, b);
  const float L = sqnorm3(d);
  if (L < kDegenerateSqLength) {
    t = 0.0f;
    return sqdist3(p, b);
  }
  const Point3 ap = vec_sub(a, p);
  t = (ap.x * d.x + ap.y * d.y + ap.z * d.z) / L;
  return sq_to_foot3(a, d, t, p);
}

float sqdist_point_line2(const Point3& a, const Point3& b, const Point3& p, float& t) {
  const Point3 d = vec_sub(a, b);
  const float L = d.x * d.x + d.y * d.y;
  if (L < kDegenerateSqLength) {
    t = 0.0f;
    return sqdist2(p, b);
  }
  t = foot2(a, d, L, p);
  return sq_to_foot2(a, d, t, p);
}

// Segment i joins points i and i + 1, so the loop stops before the last point. The strict
// comparison keeps the lowest index on a tie, as when the nearest point is a vertex shared by two
// segments. Index 0 with kFarDistance means that nothing nearer was found, for example in an empty
// range.
void nearest_segment3(ConstPointArray points, int first, int last, const Point3& p, float& distance,
                      int& index) {
  distance = kFarDistance;
  index = 0;
  const int end = clamp_last(last, points.size());
  for (int i = clamp_first(first); i < end; ++i) {
    const float d = sqdist_point_segment3(element(points, i), element(points, i + 1), p);
    if (d < distance) {
      distance = d;
      index = i;
    }
  }
}

void nearest_segment2(ConstPointArray points, int first, int last, const Point3& p, float& distance,
                      int& index) {
  distance = kFarDistance;
  index = 0;
  const int end = clamp_last(last, points.size());
  for (int i = clamp_first(first); i < end; ++i) {
    float t = 0.0f;
    const float d = sqdist_point_segment2(element(points, i), element(points, i + 1), p, t);
    if (d < distance) {
      distance = d;
      index = i;
    }
  }
}

// A point may have no foot inside any segment, for instance outside a convex corner; index is then
// 0 and foot keeps the caller's value.
void nearest_segment2_foot(ConstPointArray points, int first, int last, const Point3& p,
                           float& distance, int& index, Point3& foot) {
  distance = kFarDistance;
  index = 0;
  const int end = clamp_last(last, points.size());
  for (int i = clamp_first(first); i < end; ++i) {
    const Point3& a = element(points, i);
    const Point3& b = element(points, i + 1);
    float t = 0.0f;
    const float d = sqdist_foot_inside2(a, b, p, t);
    if (d < distance) {
      distance = d;
      index = i;
      foot = point_at_parameter(a, b, t);
    }
  }
}

void nearest_segment2_end(ConstPointArray points, int first, int last, const Point3& p,
                          float& distance, int& index, Point3& nearest) {
  distance = kHugeDistance;
  index = 0;
  const int end = clamp_last(last, points.size());
  for (int i = clamp_first(first); i < end; ++i) {
    const Point3& a = element(points, i);
    const Point3& b = element(points, i + 1);
    float t = 0.0f;
    const float d = sqdist_point_segment2_end(a, b, p, t);
    if (d < distance) {
      distance = d;
      // Testing for equality works because the clamp assigns exactly 1. An index of i + 1 then
      // names the end vertex, so a nearest point on a shared vertex gives the same index from
      // either segment.
      index = t == 1.0f ? i + 1 : i;
      nearest = point_at_parameter(a, b, t);
    }
  }
}

void nearest_vertex2(ConstPointArray points, int first, int last, const Point3& p, float& distance,
                     int& index) {
  distance = kFarDistance;
  index = 0;
  const int end = clamp_last(last, points.size());
  // Vertices are counted here, not segments, so the last point is included.
  for (int i = clamp_first(first); i <= end; ++i) {
    const float d = sqdist2(element(points, i), p);
    if (d < distance) {
      distance = d;
      index = i;
    }
  }
}

// Compares every vertex of the second range with every segment of the first, in XY; the work grows
// with the product of the two lengths. Vertices of the first range are not tested against segments
// of the second, so swapping the arrays can change the answer. Both outputs stay 0 when no pair is
// found.
void nearest_segment_pair(ConstPointArray points1, int first1, int last1, ConstPointArray points2,
                          int first2, int last2, int& segment, int& vertex) {
  float best = kFarDistance;
  segment = 0;
  vertex = 0;
  const int end1 = clamp_last(last1, points1.size());
  const int end2 = clamp_last(last2, points2.size());
  for (int i = clamp_first(first1); i < end1; ++i) {
    for (int j = clamp_first(first2); j <= end2; ++j) {
      float t = 0.0f;
      const float d = sqdist_point_segment2(element(points1, i), element(points1, i + 1),
                                            element(points2, j), t);
      if (d < best) {
        best = d;
        segment = i;
        vertex = j;
      }
    }
  }
}

namespace {

// Signed turn from the direction P(k) - P(k - s) to P(k + s) - P(k), in radians.
float turn_at(const Point3& before, const Point3& at, const Point3& after) {
  const float ux = at.x - before.x, uy = at.y - before.y;
  const float wx = after.x - at.x, wy = after.y - at.y;
  const float c = ux * wy - wx * uy;
  const float d = wx * ux + wy * uy;
  // The cross product also vanishes for an exact reversal, which therefore counts as 0 and not as
  // pi.
  if (std::fabs(c) < kStraightCross) return 0.0f;
  return std::atan2(c, d);
}

float turning_angle_radians(ConstPointArray points, int first, int last) {
  // Unlike the searches, a range that does not fit the array is not clamped but gives 0, as do
  // fewer than three points.
  if (first < 1 || !has_element(points.size(), last) || last - first < 2) return 0.0f;
  // With eleven or more points the directions are taken over four segments at a time, which evens
  // out small wiggles.
  const int s = last - first > 9 ? 4 : 1;
  float angle = 0.0f;
  for (int k = first + s; k <= last - s; k += s) {
    angle += turn_at(element(points, k - s), element(points, k), element(points, k + s));
  }
  // The turn at the start point closes the loop, on the understanding that the last point repeats
  // the first. For a counterclockwise square stored as points 1 to 5, k = 2, 3, 4 give a quarter
  // turn each and this line adds the fourth, about 360 degrees in all.
  angle += turn_at(element(points, last - s), element(points, first), element(points, first + s));
  return angle;
}

}  // namespace

float turning_angle(ConstPointArray points, int first, int last) {
  const float angle = turning_angle_radians(points, first, last) * 180.0f / 3.1416f;
  // Each call prints the angle on the console as well as returning it.
  numio::console_list({"angle: ", angle});
  return angle;
}

}  // namespace kvx
