// Polyline point reduction (module elicour): greedy thinning of a polyline by chord distance,
// with a bound on how many input steps a kept chord may span.
//
// Chord distance of a point Q to the chord from the anchor A to the candidate end B: |B - Q| when
// |B - A|^2 is below kDegenerateSqLength (1e-6); otherwise the distance from Q to the infinite
// line through A and B (foot parameter not clamped). Distances are three-dimensional, in float.
//
// From the anchor a, the candidates i = a + 2, a + 3, ... are tried; a candidate fails when i - a
// exceeds the span or a point between a and i lies farther than the tolerance from the chord;
// then point i - 1 is kept and becomes the anchor. The first and the last point are always kept,
// consecutive kept points are at most span steps apart, and every dropped point lies within the
// tolerance of the chord between the kept points around it. A span of 0 switches it off. Cost:
// O(n x span) chord distances.
#pragma once

#include <span>
#include <vector>

#include "curves/geometry/point.h"

namespace kvx::restloop {

// The chord distance of q to the chord a-b.
float chord_distance(const Point3& a, const Point3& b, const Point3& q);

// Reduces points 1..n in place (the kept points move to 1, 2, ...) and returns their number; n
// and the points unchanged when the span is 0 or n <= 1. Stores the elicour stamp as the program
// identification first. The kept list grows with the input.
int reduce_points(std::span<Point3> points, int n, float tolerance, int span);

// Reduces the points first, first + step, ..., last (step +1 or -1) and appends the kept points
// to `out`. first == last appends nothing; span 0 appends first..last unchanged. The caller keeps
// the range inside the array.
void reduce_point_range(std::span<const Point3> points, int first, int last, int step,
                        float tolerance, int span, std::vector<Point3>& out);

// As reduce_points, with squared chord distances against the squared tolerance and a third
// bound: a candidate also fails when the path length from the anchor to it exceeds the length
// limit. Stores the elicour stamp. Not called by restloop.
int reduce_points_limited(std::span<Point3> points, int n, float tolerance, int span,
                          float length_limit);
// lengths(k) = |point(k+1) - point(k)| for k = 1..n-1 (element k - 1 of the result).
std::vector<float> segment_lengths(std::span<const Point3> points, int n);
// lengths(a) + ... + lengths(b - 1), summed in that order.
float arc_length(int a, int b, std::span<const float> lengths);

}  // namespace kvx::restloop
