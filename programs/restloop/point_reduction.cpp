// Greedy chord-distance reduction of polylines.
#include "programs/restloop/point_reduction.h"

#include <cmath>
#include <cstdlib>

#include "curves/geometry/distance.h"
#include "programs/restloop/version_stamps.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::restloop {
namespace {

// Leaves the distance squared, so that reduce_points_limited can compare without a square root.
float squared_chord_distance(const Point3& a, const Point3& b, const Point3& q) {
  float t = 0.0f;
  return sqdist_point_line3(a, b, q, t);
}

// The literal reduction of reduce_points and reduce_points_limited; `fails(a, i)` tells whether
// the candidate chord a-i fails (1-based indices).
template <typename Fails>
int reduce_in_place(std::span<Point3> points, int n, int span, Fails fails) {
  // Collects the kept indices first and moves points afterwards, so the tests see unchanged input.
  // With n = 5 and only the chord 1-4 failing, point 3 is kept and becomes the anchor, 3-5 passes,
  // and the result is 1, 3, 5. For n = 2 the loop does not run and both points stay.
  if (span == 0 || n <= 1) return n;
  std::vector<int> kept{1};
  int a = 1;
  int i = a + 2;
  while (i <= n) {
    if (fails(a, i)) {
      kept.push_back(i - 1);
      a = i - 1;
      i = a + 2;
    } else {
      ++i;
    }
  }
  kept.push_back(n);
  // kept[k] is at least k + 1, so copying forwards never overwrites a point still to be read.
  for (std::size_t k = 0; k < kept.size(); ++k)
    points[k] = points[static_cast<std::size_t>(kept[k] - 1)];
  return static_cast<int>(kept.size());
}

}  // namespace

float chord_distance(const Point3& a, const Point3& b, const Point3& q) {
  return std::sqrt(squared_chord_distance(a, b, q));
}

int reduce_points(std::span<Point3> points, int n, float tolerance, int span) {
  store_program_identification(kStampElicour);
  auto at = [&](int k) -> const Point3& { return points[static_cast<std::size_t>(k - 1)]; };
  return reduce_in_place(points, n, span, [&](int a, int i) {
    // Bounds the inner loop. With a span of 3 and anchor 1, candidate 5 fails and point 4 is kept.
    if (i - a > span) return true;
    for (int j = a + 1; j < i; ++j)
      if (chord_distance(at(a), at(i), at(j)) > tolerance) return true;
    return false;
  });
}

void reduce_point_range(std::span<const Point3> points, int first, int last, int step,
                        float tolerance, int span, std::vector<Point3>& out) {
  auto at = [&](int k) -> const Point3& { return points[static_cast<std::size_t>(k - 1)]; };
  // Comes before the span test, so an empty result holds for a span of 0 too.
  if (last == first) return;
  if (span == 0) {
    const int dir = last > first ? 1 : -1;
    for (int k = first;; k += dir) {
      out.push_back(at(k));
      if (k == last) break;
    }
    return;
  }
  // The points must not be a view of out itself, because growing out can move its storage.
  out.push_back(at(first));
  int a = first;
  // "Up to last" in the direction of the step.
  auto within = [&](int i) { return step > 0 ? i <= last : i >= last; };
  // Going down from 9 to 1, the first candidate is 7 and point 8 is the one tested against the
  // chord.
  int i = a + 2 * step;
  while (within(i)) {
    bool failed = std::abs(i - a) > span;
    // Comparing with != serves both directions; it ends because i is a whole number of steps from
    // a.
    for (int j = a + step; !failed && j != i; j += step)
      failed = chord_distance(at(a), at(i), at(j)) > tolerance;
    if (failed) {
      out.push_back(at(i - step));
      a = i - step;
      i = a + 2 * step;
    } else {
      i += step;
    }
  }
  out.push_back(at(last));
}

std::vector<float> segment_lengths(std::span<const Point3> points, int n) {
  std::vector<float> lengths;
  for (int k = 1; k < n; ++k)
    lengths.push_back(
        dist3(points[static_cast<std::size_t>(k)], points[static_cast<std::size_t>(k - 1)]));
  return lengths;
}

float arc_length(int a, int b, std::span<const float> lengths) {
  float sum = 0.0f;
  // For a = 2 and b = 4 this adds lengths 2 and 3; a equal to b gives 0.
  for (int k = a; k < b; ++k) sum += lengths[static_cast<std::size_t>(k - 1)];
  return sum;
}

int reduce_points_limited(std::span<Point3> points, int n, float tolerance, int span,
                          float length_limit) {
  store_program_identification(kStampElicour);
  const std::vector<float> lengths = segment_lengths(points, n);
  const float sq_tolerance = tolerance * tolerance;
  auto at = [&](int k) -> const Point3& { return points[static_cast<std::size_t>(k - 1)]; };
  return reduce_in_place(points, n, span, [&](int a, int i) {
    if (i - a > span) return true;
    // Placed after the span test, so a sum has at most span terms.
    if (arc_length(a, i, lengths) > length_limit) return true;
    for (int j = a + 1; j < i; ++j)
      if (squared_chord_distance(at(a), at(i), at(j)) > sq_tolerance) return true;
    return false;
  });
}

}  // namespace kvx::restloop
