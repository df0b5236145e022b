/*
 * Copies, measures, recodes and thins runs of a point array whose elements are numbered from 1.
 * Index ranges a..b are checked against the array or cut to it, while counts n are clamped first.
 * Nothing is kept between calls; results go to the return value or the caller's arguments.
 */
#include "curves/geometry/point_ranges.h"

#include <algorithm>
#include <cmath>

#include "curves/geometry/distance.h"

namespace kvx {

namespace {

// A negative n gives 0 and an n above size gives size, so a loop over 1..result stays inside the
// array.
int clamp_count(int n, std::size_t size) {
  return static_cast<int>(std::clamp<long long>(n, 0, static_cast<long long>(size)));
}

}  // namespace

int step_sign(int a, int b) { return b < a ? -1 : 1; }

int list_family(int list) { return (list == 1 || list == 2) ? 1 : 2; }

Status append_points(ConstPointArray source, int a, int b, PointArray destination, int& count) {
  const int step = step_sign(a, b);
  // Multiplying by step counts both ends in either direction: 3..1 gives (1 - 3) * -1 + 1 = 3.
  const long long n = (static_cast<long long>(b) - a) * step + 1;
  const bool source_ok = has_element(source.size(), a) && has_element(source.size(), b);
  const long long last = static_cast<long long>(count) + n - 1;
  if (!source_ok || count < 1 || last > static_cast<long long>(destination.size())) {
    return KF_SMALL;
  }
  // The end test follows the copy, so a == b still copies one element and i never steps past b.
  for (int i = a, k = count;; i += step, ++k) {
    element(destination, k) = element(source, i);
    if (i == b) break;
  }
  count = static_cast<int>(last + 1);
  return KF_OK;
}

float polyline_length(ConstPointArray points, int n) {
  float length = 0.0f;
  const int m = clamp_count(n, points.size());
  // Segment i needs element i + 1, hence i < m; zero or one point gives length 0.
  for (int i = 1; i < m; ++i) length += dist3(element(points, i), element(points, i + 1));
  return length;
}

void cumulative_lengths2(ConstPointArray points, int a, int b, std::span<float> lengths) {
  if (lengths.empty()) return;
  lengths[0] = 0.0f;
  for (long long i = a, k = 1; i <= b && k < static_cast<long long>(lengths.size()); ++i, ++k) {
    // A range starting below 1 stops at once, leaving only the 0 in lengths[0].
    if (i < 1 || i + 1 > static_cast<long long>(points.size())) break;
    const Point3& p = points[static_cast<std::size_t>(i - 1)];
    const Point3& q = points[static_cast<std::size_t>(i)];
    lengths[static_cast<std::size_t>(k)] = lengths[static_cast<std::size_t>(k - 1)] + dist2(p, q);
  }
}

void distances_to_point2(const Point3& p, ConstPointArray points, int a, int b,
                         std::span<float> distances) {
  const int step = step_sign(a, b);
  std::size_t k = 0;
  for (long long i = a; k < distances.size(); i += step, ++k) {
    // An element outside the array still uses up its entry k, which keeps the caller's value.
    if (i >= 1 && i <= static_cast<long long>(points.size())) {
      distances[k] = dist2(p, points[static_cast<std::size_t>(i - 1)]);
    }
    if (i == b) break;
  }
}

void z_range(ConstPointArray points, int a, int b, float& zmin, float& zmax) {
  const long long lo = std::max(std::min(a, b), 1);
  const long long hi = std::min<long long>(std::max(a, b), points.size());
  if (lo > hi) return;
  zmin = zmax = points[static_cast<std::size_t>(lo - 1)].z;
  for (long long i = lo + 1; i <= hi; ++i) {
    const float z = points[static_cast<std::size_t>(i - 1)].z;
    zmin = std::min(zmin, z);
    zmax = std::max(zmax, z);
  }
}

void set_codes(PointArray points, int n, float value) {
  const int m = clamp_count(n, points.size());
  for (int i = 1; i <= m; ++i) element(points, i).z = value;
}

void remove_duplicates(PointArray points, int& n) {
  const int m = clamp_count(n, points.size());
  if (m == 0) {
    n = 0;
    return;
  }
  int kept = 1;
  for (int i = 2; i <= m; ++i) {
    // The comparison is with the last kept point, not the neighbour, so small steps add up: x = 0,
    // 0.006, 0.012 drops the second and keeps the third. As kept stays below i, no unread point is
    // overwritten.
    const Point3& last = element(points, kept);
    const Point3& p = element(points, i);
    const float l1 = std::fabs(p.x - last.x) + std::fabs(p.y - last.y) + std::fabs(p.z - last.z);
    if (l1 > kDuplicateL1) element(points, ++kept) = p;
  }
  n = kept;
}

}  // namespace kvx
