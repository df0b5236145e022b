// Quadratic Bezier curves and flattening (module bezier2, with the recursive flattening of
// quadratic and cubic arcs).
//
// Smoothing a polyline (flatten_bezier): each inner vertex V becomes the control point of a
// quadratic arc between the midpoints M1, M2 of its two edges; the longer leg is shortened to the
// length of the shorter (equalise_corner_legs), and when the arc's middle would lie farther than
// sqrt(apex limit) from V both legs are cut so that it lies exactly there (kind 2); the arc is then
// flattened back into points by halving until each piece is flat.
//
// Quadratic segment, power form: P(t) = A t^2 + B t + C, t in [0, 1]; from control points P0, P1,
// P2: A = P0 - 2 P1 + P2, B = 2 (P1 - P0), C = P0.
//
// Flatness of an arc P0, P1, P2: |2 P1 - P0 - P2|^2 / 16, the squared distance between the arc's
// middle and the chord's middle. An arc is written as flat when its flatness is below the limit.
// Halving stops also when it cannot make progress (a half equal to its arc, as with coordinates
// so large that float midpoints no longer move, or NaN coordinates) and at depth kMaxHalvings:
// without that the halving would recurse without end.
//
// Outputs are growable point vectors; "write" appends.
#pragma once

#include <span>
#include <vector>

#include "curves/geometry/point.h"

namespace kvx::restloop {

// Flatness limit and apex limit (a squared distance, about 0.14 from the vertex) of restloop's
// smoothing.
inline constexpr float kSmoothingFlatness = 0.00001f;
inline constexpr float kSmoothingApexLimit = 0.02f;
// Squared plane distance below which a polyline's first and last point close it (0.1 apart).
inline constexpr float kClosedSqDistance = 0.01f;
inline constexpr int kMaxHalvings = 64;

struct QuadSegment {
  Point3 a, b, c;
};
using SegmentTable = std::vector<QuadSegment>;

// The arc's end points for one corner and which midpoint must still be written: kind 0 writes M1
// before the arc, kind 1 M2 after it, kind 2 neither.
struct CornerLegs {
  Point3 a, b;
  int kind = 0;
};

// Smooths points 1..n: n = 1 gives the point, n = 2 both points. A closed polyline (first and
// last point less than 0.1 apart in the plane) runs from the midpoint of its first edge back to
// it with a rounded corner at its first point; an open one keeps its first and last point.
std::vector<Point3> flatten_bezier(std::span<const Point3> points, float flatness,
                                   float apex_limit);
// One corner: M1 (kind 0), the arc A', V, B' without its first point, M2 (kind 1).
void flatten_corner(const Point3& m1, const Point3& v, const Point3& m2, std::vector<Point3>& out,
                    float flatness, float apex_limit);
// d1 = |M1 - V|^2, d2 = |M2 - V|^2: d2 < d1 shortens the first leg (kind 0), else the second
// (kind 1); then the apex cut (kind 2). Three coincident points give A' = B' = V, kind 1.
CornerLegs equalise_corner_legs(const Point3& m1, const Point3& v, const Point3& m2,
                                float apex_limit);
// Appends the flattened arc without its first point.
void subdivide_quadratic(const Point3& p0, const Point3& p1, const Point3& p2, float flatness,
                         std::vector<Point3>& out);

QuadSegment make_bezier_coefficients(const Point3& p0, const Point3& p1, const Point3& p2);
QuadSegment make_line_coefficients(const Point3& p0, const Point3& p1);
QuadSegment make_point_coefficients(const Point3& p);
Point3 eval_bezier_segment(const QuadSegment& s, float t);
float eval_cubic(float a, float b, float c, float d, float t);
void put_bezier_segment(const QuadSegment& s, SegmentTable& table);
// Segment k (from 1).
QuadSegment get_bezier_segment(const SegmentTable& table, int k);

// --- Offered and not called by restloop ---

// As flatten_bezier with flatten_corner_alt for the inner corners (the closing corner of a closed
// polyline still uses flatten_corner).
std::vector<Point3> flatten_bezier_alt(std::span<const Point3> points, float flatness,
                                       float apex_limit);
void flatten_corner_alt(const Point3& m1, const Point3& v, const Point3& m2,
                        std::vector<Point3>& out, float flatness, float apex_limit);
// With dmin = min(d1, d2): apex limit below dmin cuts both legs to the squared length apex limit
// (kind 2); otherwise as equalise_corner_legs without the apex cut.
CornerLegs shorten_corner_legs(const Point3& m1, const Point3& v, const Point3& m2,
                               float apex_limit);
// The construction of flatten_bezier with every arc sampled at k points t = 1/k .. 1; each arc,
// and the straight first and last pieces of an open polyline, go to the table. Stores the bezier2
// stamp as the program identification.
std::vector<Point3> sample_bezier(std::span<const Point3> points, int k, SegmentTable& table);
// Stores the arc and writes its k samples.
void sample_bezier_segment(const Point3& p0, const Point3& p1, const Point3& p2, int k,
                           SegmentTable& table, std::vector<Point3>& out);
// While V lies farther than the tolerance (squared) from the arc's middle, both arc ends move
// halfway towards V; when they moved: line from M1, arc, line to M2 stored and M1, the samples,
// M2 written; otherwise the arc alone stored and sampled.
void pull_arc_to_corner(const Point3& m1, const Point3& v, const Point3& m2, float tolerance, int k,
                        SegmentTable& table, std::vector<Point3>& out);
// A corner that is not nearly straight and whose V lies farther than the tolerance from the arc
// gets its legs cut (line, arc, line stored); otherwise the arc is stored.
void fit_corner_arc(const Point3& m1, const Point3& v, const Point3& m2, float tolerance,
                    SegmentTable& table);
// c = 16 tolerance / (4 |V - M1|^2 - |M2 - M1|^2) (printed as "long: " c on the console when above
// 1); s = sqrt(c); A' = M1 + (1 - s)(V - M1), B' = V + s (M2 - V).
CornerLegs cut_corner_legs(const Point3& m1, const Point3& v, const Point3& m2, float tolerance);
// 99999 unless the two legs turn by less than about 13 degrees ((u.v)^2 / (|u|^2 |v|^2) > 0.95
// with u.v > 0), which gives 0.01.
float measure_corner_straightness(const Point3& m1, const Point3& v, const Point3& m2);

struct Projection {
  Point3 point;
  float sqdist = 0.0f;
};
// The nearest point of q on one segment: a root in [0, 1] of the derivative of the squared
// distance where it turns from negative to positive, else the nearer end (t = 1 on a tie).
Projection project_on_bezier_segment(const QuadSegment& s, const Point3& q);
// The nearest over all segments of the table (the first on a tie); sqdist 1e38 for none.
Projection project_on_bezier_curve(const SegmentTable& table, const Point3& q);
// Keeps the first point of `out` (a zero point when empty) and appends the flattened arc.
void flatten_bezier_segment(const Point3& p0, const Point3& p1, const Point3& p2, float flatness,
                            std::vector<Point3>& out);
// P0, then the flattened arc.
std::vector<Point3> flatten_quadratic(const Point3& p0, const Point3& p1, const Point3& p2,
                                      float flatness);
// Appends the flattened cubic arc without its first point: flat when the larger squared distance
// of P1 and P2 from the line P0-P3 and that of the arc's middle differ by less than the limit.
void subdivide_cubic(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                     float flatness, std::vector<Point3>& out);
std::vector<Point3> flatten_cubic(const Point3& p0, const Point3& p1, const Point3& p2,
                                  const Point3& p3, float flatness);
// Squared distance of q to the line a-b; the squared distance to b when |b - a|^2 < 0.0001.
float sqdist_to_line(const Point3& a, const Point3& b, const Point3& q);

}  // namespace kvx::restloop
