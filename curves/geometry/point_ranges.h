// Helpers over ranges of point arrays: copies, lengths, distances, z ranges, codes and the removal
// of repeated points.
//
// Ranges a..b of a point array run in either direction (step_sign); elements are numbered
// from 1. Only elements that exist in the array take part, so no helper reads or writes
// outside the caller's array.
//
// A routine with one result returns it; where the calculators' computation code calls it with the
// result in its last argument, that by-reference form sits beside the value form and stores what
// the value form returns. The others fill the caller's arrays or update its count in place.
#pragma once

#include <span>

#include "curves/geometry/point.h"
#include "services/base/status.h"

namespace kvx {

// Sum of the absolute coordinate differences (model units) at or below which remove_duplicates
// drops a point.
inline constexpr float kDuplicateL1 = 0.01f;

// -1 when b < a, else +1.
int step_sign(int a, int b);
inline void step_sign(int a, int b, int& step) { step = step_sign(a, b); }
// 1 for the lists 1 and 2, 2 for any other list number.
int list_family(int list);
inline void list_family(int list, int& family) { family = list_family(list); }

// Copies the elements a..b (in the order of the range) to destination from position count on
// and advances count past them. When they do not all fit the destination array, nothing is
// copied, count stays and the result is KF_SMALL.
Status append_points(ConstPointArray source, int a, int b, PointArray destination, int& count);
// 3D length of the polyline 1..n.
float polyline_length(ConstPointArray points, int n);
inline void polyline_length(ConstPointArray points, int n, float& length) {
  length = polyline_length(points, n);
}
// lengths[1] = 0 and lengths[k + 1] = lengths[k] + the 2D length of segment a + k - 1, for the
// segments a..b (segment i joins elements i and i + 1), with lengths numbered from 1. The
// running sum stops at the last segment whose end element exists and whose entry fits lengths.
void cumulative_lengths2(ConstPointArray points, int a, int b, std::span<float> lengths);
// distances[k] = the 2D distance from p to the k-th element of the range a..b, for the entries
// that fit distances.
void distances_to_point2(const Point3& p, ConstPointArray points, int a, int b,
                         std::span<float> distances);
// Smallest and largest z of the range a..b; both left unchanged when no element of the range
// exists.
void z_range(ConstPointArray points, int a, int b, float& zmin, float& zmax);
// Sets the third word of the elements 1..n to value.
void set_codes(PointArray points, int n, float value);
// In place: the first point is kept; each later point is kept (moved to the next free position)
// when the sum of its absolute coordinate differences from the last kept point is above
// kDuplicateL1. n becomes the number kept.
void remove_duplicates(PointArray points, int& n);

}  // namespace kvx
