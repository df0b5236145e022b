// Quadratic Bezier smoothing of polylines, flattening of quadratic and cubic arcs.
#include "programs/restloop/bezier_curves.h"

#include <cmath>
#include <cstring>

#include "curves/geometry/distance.h"
#include "programs/restloop/polynomial_roots.h"
#include "programs/restloop/version_stamps.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::restloop {
namespace {

// Stands for a corner that turns by more than about 13 degrees. fit_corner_arc tests for it with
// ==, so it has to be returned unaltered.
inline constexpr float kStraightCorner = 99999.0f;
inline constexpr float kNearlyStraightCorner = 0.01f;
inline constexpr float kStraightCosineSq = 0.95f;  // squared cosine of about 13 degrees
inline constexpr float kLineSqLength = 0.0001f;
inline constexpr float kDerivativeStep = 0.05f;  // parameter step of the minimum test
inline constexpr float kNoDistance = 1e38f;

Point3 add(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 scale(float s, const Point3& a) { return {s * a.x, s * a.y, s * a.z}; }
// a + s (b - a) on each coordinate: a point on the leg from a towards b.
Point3 along(const Point3& a, float s, const Point3& b) { return add(a, scale(s, minus(b, a))); }

// Compares bits, not values: 0.0 and -0.0 differ, while a NaN equals a NaN with the same bits. The
// halving functions need exactly this to see that a step changed nothing.
bool same(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof(Point3)) == 0; }

// The arc's middle is (p0 + 2 p1 + p2) / 4, which lies |2 p1 - p0 - p2| / 4 from the chord's
// middle and equally far from p1. Squaring gives the division by 16, so one value serves both as
// flatness and as apex distance.
float arc_flatness(const Point3& p0, const Point3& p1, const Point3& p2) {
  const Point3 w{2.0f * p1.x - p0.x - p2.x, 2.0f * p1.y - p0.y - p2.y, 2.0f * p1.z - p0.z - p2.z};
  return sqnorm3(w) / 16.0f;
}

// Writes end points only: p0 is left to the caller, and the shared middle m is written once, by
// the first half. Each halving divides the squared flatness by 16, so an arc of 2 with a limit of
// 0.01 goes to 0.125, then 0.0078, and yields four points.
void halve_quadratic(const Point3& p0, const Point3& p1, const Point3& p2, float flatness,
                     std::vector<Point3>& out, int depth) {
  // NaN flatness counts as flat.
  if (!(arc_flatness(p0, p1, p2) >= flatness) || depth >= kMaxHalvings) {
    out.push_back(p2);
    return;
  }
  const Point3 l = midpoint3(p0, p1);
  const Point3 r = midpoint3(p1, p2);
  const Point3 m = midpoint3(l, r);
  // In float arithmetic a half can come out identical to the whole arc. Going on would repeat the
  // same call down to the depth limit, so the arc is closed here with its end point.
  if ((same(l, p1) && same(m, p2)) || (same(m, p0) && same(r, p1))) {
    out.push_back(p2);
    return;
  }
  halve_quadratic(p0, l, m, flatness, out, depth + 1);
  halve_quadratic(m, r, p2, flatness, out, depth + 1);
}

void halve_cubic(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                 float flatness, std::vector<Point3>& out, int depth) {
  // The curve's point at t = 1/2. With both control points 1 away from the chord on the same side,
  // e is 1 and f is 0.75 squared, 0.5625, so the tested difference is 0.4375; with all points on
  // the chord it is 0. NaN ends the halving, as in the quadratic case.
  const Point3 mid = scale(1.0f / 8.0f, add(add(add(p0, scale(3.0f, p1)), scale(3.0f, p2)), p3));
  const float e = std::max(sqdist_to_line(p0, p3, p1), sqdist_to_line(p0, p3, p2));
  const float f = sqdist_to_line(p0, p3, mid);
  if (!(std::fabs(e - f) >= flatness) || depth >= kMaxHalvings) {
    out.push_back(p3);
    return;
  }
  const Point3 a = midpoint3(p0, p1), b = midpoint3(p1, p2), c = midpoint3(p2, p3);
  const Point3 ab = midpoint3(a, b), bc = midpoint3(b, c);
  const Point3 m = midpoint3(ab, bc);
  // The same standstill test as for quadratics: one half has the control points of the whole arc
  // bit for bit.
  if ((same(a, p1) && same(ab, p2) && same(m, p3)) ||
      (same(m, p0) && same(bc, p1) && same(c, p2))) {
    out.push_back(p3);
    return;
  }
  halve_cubic(p0, a, ab, m, flatness, out, depth + 1);
  halve_cubic(m, bc, c, p3, flatness, out, depth + 1);
}

using CornerWriter = void (*)(const Point3&, const Point3&, const Point3&, std::vector<Point3>&,
                              float, float);

// Rounds each corner with an arc between the midpoints of its two legs, so neighbouring arcs meet
// on a shared leg. Fewer than three points have no corner and are returned as they are.
std::vector<Point3> smooth(std::span<const Point3> points, float flatness, float apex_limit,
                           CornerWriter inner) {
  const int n = static_cast<int>(points.size());
  auto at = [&](int i) -> const Point3& { return points[static_cast<std::size_t>(i - 1)]; };
  std::vector<Point3> out;
  if (n <= 0) return out;
  if (n == 1) return {at(1)};
  if (n == 2) return {at(1), at(n)};
  // A closed line does not keep its first point: the result starts and ends at the middle of the
  // first leg, and the first point becomes one more corner to round.
  const bool closed = sqdist2(at(1), at(n)) < kClosedSqDistance;
  if (!closed) out.push_back(at(1));
  out.push_back(midpoint3(at(1), at(2)));
  for (int i = 1; i <= n - 2; ++i)
    inner(midpoint3(at(i), at(i + 1)), at(i + 1), midpoint3(at(i + 1), at(i + 2)), out, flatness,
          apex_limit);
  if (closed) {
    const Point3 last_mid = midpoint3(at(1), at(2));
    // The last point nearly repeats the first, so the closing corner takes its incoming leg from
    // point n - 1 straight to point 1. With five points, the loop has done corners 2, 3 and 4 by
    // now.
    flatten_corner(midpoint3(at(n - 1), at(1)), at(1), last_mid, out, flatness, apex_limit);
    out.push_back(last_mid);
  } else {
    out.push_back(at(n));
  }
  return out;
}

// The subdivision yields only points after legs.a. Kind 0, where the first leg was cut, puts m1
// before them; kind 1, where the second was cut, puts m2 after them; kind 2 adds neither.
void write_corner(const CornerLegs& legs, const Point3& m1, const Point3& v, const Point3& m2,
                  std::vector<Point3>& out, float flatness) {
  if (legs.kind == 0) out.push_back(m1);
  subdivide_quadratic(legs.a, v, legs.b, flatness, out);
  if (legs.kind == 1) out.push_back(m2);
}

// Squared distance from V to the middle of the arc a, V, b.
float apex_sqdist(const Point3& a, const Point3& v, const Point3& b) {
  return arc_flatness(a, v, b);
}

}  // namespace

// Expands (1-t)^2 p0 + 2t(1-t) p1 + t^2 p2 into a t^2 + b t + c. For one coordinate with 0, 2, 2
// this gives a = -2, b = 4, c = 0, and 1.5 at t = 1/2.
QuadSegment make_bezier_coefficients(const Point3& p0, const Point3& p1, const Point3& p2) {
  return {Point3{p0.x - 2.0f * p1.x + p2.x, p0.y - 2.0f * p1.y + p2.y, p0.z - 2.0f * p1.z + p2.z},
          scale(2.0f, minus(p1, p0)), p0};
}

// With a zero square term, lines share the table and the evaluation with arcs, and t runs evenly
// from p0 to p1.
QuadSegment make_line_coefficients(const Point3& p0, const Point3& p1) {
  return {Point3{}, minus(p1, p0), p0};
}

QuadSegment make_point_coefficients(const Point3& p) { return {Point3{}, Point3{}, p}; }

Point3 eval_bezier_segment(const QuadSegment& s, float t) {
  const float tt = t * t;
  return {s.a.x * tt + s.b.x * t + s.c.x, s.a.y * tt + s.b.y * t + s.c.y,
          s.a.z * tt + s.b.z * t + s.c.z};
}

float eval_cubic(float a, float b, float c, float d, float t) {
  return a * t * t * t + b * t * t + c * t + d;
}

void put_bezier_segment(const QuadSegment& s, SegmentTable& table) { table.push_back(s); }

// k counts from 1 and must not exceed the table's size; the index is not checked.
QuadSegment get_bezier_segment(const SegmentTable& table, int k) {
  return table[static_cast<std::size_t>(k - 1)];
}

void subdivide_quadratic(const Point3& p0, const Point3& p1, const Point3& p2, float flatness,
                         std::vector<Point3>& out) {
  halve_quadratic(p0, p1, p2, flatness, out, 0);
}

// Cuts the longer leg to the length of the shorter one, then shortens both if the arc's middle is
// still too far from v. Squared lengths 16 and 4 give a factor of 1 - sqrt(4/16) = 0.5, which
// leaves a at distance 2 from v, like b.
CornerLegs equalise_corner_legs(const Point3& m1, const Point3& v, const Point3& m2,
                                float apex_limit) {
  const float d1 = sqdist3(m1, v);
  const float d2 = sqdist3(m2, v);
  CornerLegs legs;
  // d2 < d1 implies d1 > 0, so the division is defined. Equal legs take the other branch with
  // ratio 1: b falls on m2 up to rounding, and the kind is still 1.
  if (d2 < d1) {
    legs.a = along(m1, 1.0f - std::sqrt(d2 / d1), v);
    legs.b = m2;
    legs.kind = 0;
  } else {
    // d1 = d2 = 0: M1, V and M2 coincide, and so does the arc.
    legs.b = d2 > 0.0f ? along(v, std::sqrt(d1 / d2), m2) : v;
    legs.a = m1;
    legs.kind = 1;
  }
  // Equals arc_flatness only because the legs now have equal length. Scaling both by s scales this
  // squared distance by s^2: right-angled legs of length 4 give h = 2, and a limit of 0.5 gives s
  // = 0.5, legs of 2 and a new h of 0.5.
  const float h = (4.0f * sqdist3(legs.a, v) - sqdist3(legs.b, legs.a)) / 16.0f;
  if (apex_limit < h) {
    const float s = std::sqrt(apex_limit / h);
    legs.a = along(legs.a, 1.0f - s, v);
    legs.b = along(v, s, legs.b);
    legs.kind = 2;
  }
  return legs;
}

void flatten_corner(const Point3& m1, const Point3& v, const Point3& m2, std::vector<Point3>& out,
                    float flatness, float apex_limit) {
  write_corner(equalise_corner_legs(m1, v, m2, apex_limit), m1, v, m2, out, flatness);
}

std::vector<Point3> flatten_bezier(std::span<const Point3> points, float flatness,
                                   float apex_limit) {
  return smooth(points, flatness, apex_limit, flatten_corner);
}

// Here apex_limit bounds the squared leg length, not the distance of the arc's middle. With limit
// 1 and squared lengths 16 and 4, both legs are cut to length 1; if either leg is already within
// the limit, the longer is only cut to match the shorter.
CornerLegs shorten_corner_legs(const Point3& m1, const Point3& v, const Point3& m2,
                               float apex_limit) {
  const float d1 = sqdist3(m1, v);
  const float d2 = sqdist3(m2, v);
  if (apex_limit < std::min(d1, d2)) {
    return {along(m1, 1.0f - std::sqrt(apex_limit / d1), v),
            along(v, std::sqrt(apex_limit / d2), m2), 2};
  }
  CornerLegs legs;
  if (d2 < d1) {
    legs = {along(m1, 1.0f - std::sqrt(d2 / d1), v), m2, 0};
  } else {
    legs = {m1, d2 > 0.0f ? along(v, std::sqrt(d1 / d2), m2) : v, 1};
  }
  return legs;
}

void flatten_corner_alt(const Point3& m1, const Point3& v, const Point3& m2,
                        std::vector<Point3>& out, float flatness, float apex_limit) {
  write_corner(shorten_corner_legs(m1, v, m2, apex_limit), m1, v, m2, out, flatness);
}

std::vector<Point3> flatten_bezier_alt(std::span<const Point3> points, float flatness,
                                       float apex_limit) {
  return smooth(points, flatness, apex_limit, flatten_corner_alt);
}

// Writes k points at t = 1/k, 2/k, ..., 1 and leaves the start to the caller. The last one is
// evaluated from the coefficients, so it can differ from p2 by rounding. With k = 0 the segment is
// still stored.
void sample_bezier_segment(const Point3& p0, const Point3& p1, const Point3& p2, int k,
                           SegmentTable& table, std::vector<Point3>& out) {
  const QuadSegment s = make_bezier_coefficients(p0, p1, p2);
  put_bezier_segment(s, table);
  for (int i = 1; i <= k; ++i)
    out.push_back(eval_bezier_segment(s, static_cast<float>(i) / static_cast<float>(k)));
}

// Follows the path of smooth with k samples per arc, and appends to the table without clearing it.
// An open line of n >= 3 points adds n segments, a line at each end and n - 2 arcs; a closed one
// adds n - 1 arcs.
std::vector<Point3> sample_bezier(std::span<const Point3> points, int k, SegmentTable& table) {
  store_program_identification(kStampBezier2);
  const int n = static_cast<int>(points.size());
  auto at = [&](int i) -> const Point3& { return points[static_cast<std::size_t>(i - 1)]; };
  std::vector<Point3> out;
  if (n <= 0) return out;
  if (n == 1) return {at(1)};
  if (n == 2) {
    put_bezier_segment(make_line_coefficients(at(1), at(2)), table);
    return {at(1), at(2)};
  }
  auto corner = [&](const Point3& m1, const Point3& v, const Point3& m2) {
    const CornerLegs legs = equalise_corner_legs(m1, v, m2, kSmoothingApexLimit);
    if (legs.kind == 0) out.push_back(m1);
    sample_bezier_segment(legs.a, v, legs.b, k, table, out);
    if (legs.kind == 1) out.push_back(m2);
  };
  const bool closed = sqdist2(at(1), at(n)) < kClosedSqDistance;
  const Point3 first_mid = midpoint3(at(1), at(2));
  if (!closed) {
    out.push_back(at(1));
    put_bezier_segment(make_line_coefficients(at(1), first_mid), table);
  }
  out.push_back(first_mid);
  for (int i = 1; i <= n - 2; ++i)
    corner(midpoint3(at(i), at(i + 1)), at(i + 1), midpoint3(at(i + 1), at(i + 2)));
  if (closed) {
    corner(midpoint3(at(n - 1), at(1)), at(1), first_mid);
    out.push_back(first_mid);
  } else {
    put_bezier_segment(make_line_coefficients(midpoint3(at(n - 1), at(n)), at(n)), table);
    out.push_back(at(n));
  }
  return out;
}

// Halves both legs towards v until the arc's middle is close enough; each round divides the
// squared distance by 4. From 2 with tolerance 0.1 it takes three rounds: 0.5, 0.125, 0.03125. A
// moved arc is stored between two line segments, an unmoved one alone and without writing m1.
void pull_arc_to_corner(const Point3& m1, const Point3& v, const Point3& m2, float tolerance, int k,
                        SegmentTable& table, std::vector<Point3>& out) {
  Point3 a = m1, b = m2;
  bool moved = false;
  for (int round = 0; round < kMaxHalvings && apex_sqdist(a, v, b) > tolerance; ++round) {
    a = midpoint3(a, v);
    b = midpoint3(b, v);
    moved = true;
  }
  if (!moved) {
    sample_bezier_segment(m1, v, m2, k, table, out);
    return;
  }
  put_bezier_segment(make_line_coefficients(m1, a), table);
  out.push_back(m1);
  sample_bezier_segment(a, v, b, k, table, out);
  put_bezier_segment(make_line_coefficients(b, m2), table);
  out.push_back(m2);
}

float measure_corner_straightness(const Point3& m1, const Point3& v, const Point3& m2) {
  const Point3 u = minus(v, m1);
  const Point3 w = minus(m2, v);
  const float uv = dot3(u, w);
  // Catches turns of 90 degrees or more, which the squared cosine below could not tell from gentle
  // ones, and legs of length zero, which would make it divide by zero.
  if (uv <= 0.0f) return kStraightCorner;
  return uv * uv / (sqnorm3(u) * sqnorm3(w)) > kStraightCosineSq ? kNearlyStraightCorner
                                                                 : kStraightCorner;
}

CornerLegs cut_corner_legs(const Point3& m1, const Point3& v, const Point3& m2, float tolerance) {
  // The denominator is 16 times the squared apex distance when the legs have equal length, so c is
  // the square of the scale that brings it to tolerance. Right-angled legs of 4 with tolerance 0.5
  // give 8 / 32 = 0.25, hence s = 0.5.
  const float c = 16.0f * tolerance / (4.0f * sqdist3(v, m1) - sqdist3(m2, m1));
  if (c > 1.0f) numio::console_list({"long: ", c});
  const float s = std::sqrt(c);
  return {along(m1, 1.0f - s, v), along(v, s, m2), 2};
}

// Fills the table only, with no points written: line, arc, line for a sharp corner whose arc
// strays beyond tolerance, otherwise one arc over the full legs.
void fit_corner_arc(const Point3& m1, const Point3& v, const Point3& m2, float tolerance,
                    SegmentTable& table) {
  if (measure_corner_straightness(m1, v, m2) == kStraightCorner &&
      apex_sqdist(m1, v, m2) > tolerance) {
    const CornerLegs legs = cut_corner_legs(m1, v, m2, tolerance);
    put_bezier_segment(make_line_coefficients(m1, legs.a), table);
    put_bezier_segment(make_bezier_coefficients(legs.a, v, legs.b), table);
    put_bezier_segment(make_line_coefficients(legs.b, m2), table);
    return;
  }
  put_bezier_segment(make_bezier_coefficients(m1, v, m2), table);
}

Projection project_on_bezier_segment(const QuadSegment& s, const Point3& q) {
  const Point3 cq = minus(s.c, q);
  // Coefficients of half the derivative of the squared distance from q to the curve, so its roots
  // are the candidates for the nearest point. For a line a and b are 0: from (0,0,0) to (4,0,0)
  // with q = (1,2,0), 16 t - 4 = 0 gives t = 0.25 and squared distance 4.
  const float a = 2.0f * dot3(s.a, s.a);
  const float b = 3.0f * dot3(s.a, s.b);
  const float c = dot3(s.b, s.b) + 2.0f * dot3(s.a, cq);
  const float d = dot3(s.b, cq);
  const Roots roots = solve_cubic(a, b, c, d);
  auto inside = [](float t) { return t >= 0.0f && t <= 1.0f; };
  auto at = [&](float t) {
    const Point3 p = eval_bezier_segment(s, t);
    return Projection{p, sqdist3(q, p)};
  };
  if (roots.count == 3) {
    // Among three roots one can be a maximum of the distance. A minimum shows as a derivative
    // going from negative to positive around the root, and the first root inside the segment that
    // passes is returned.
    for (float t : roots.values)
      if (inside(t) && eval_cubic(a, b, c, d, t - kDerivativeStep) < 0.0f &&
          eval_cubic(a, b, c, d, t + kDerivativeStep) > 0.0f)
        return at(t);
  } else if (roots.count == 1 && inside(roots.values[0])) {
    return at(roots.values[0]);
  }
  // Reached when no root qualifies; the nearer end then stands in, and on a tie it is the end at t
  // = 1.
  const Projection start = at(0.0f);
  const Projection end = at(1.0f);
  return start.sqdist < end.sqdist ? start : end;
}

// An empty table yields the origin with kNoDistance, which callers can use to tell that nothing
// was found. On equal distances the earlier segment stays.
Projection project_on_bezier_curve(const SegmentTable& table, const Point3& q) {
  Projection best{Point3{}, kNoDistance};
  for (const QuadSegment& s : table) {
    const Projection p = project_on_bezier_segment(s, q);
    if (p.sqdist < best.sqdist) best = p;
  }
  return best;
}

void flatten_bezier_segment(const Point3& p0, const Point3& p1, const Point3& p2, float flatness,
                            std::vector<Point3>& out) {
  // Keeps the first point already in out as the start of the arc and drops the rest; p0 itself is
  // not written. An empty out gains a zero point instead.
  out.resize(1);
  subdivide_quadratic(p0, p1, p2, flatness, out);
}

std::vector<Point3> flatten_quadratic(const Point3& p0, const Point3& p1, const Point3& p2,
                                      float flatness) {
  std::vector<Point3> out{p0};
  subdivide_quadratic(p0, p1, p2, flatness, out);
  return out;
}

void subdivide_cubic(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                     float flatness, std::vector<Point3>& out) {
  halve_cubic(p0, p1, p2, p3, flatness, out, 0);
}

std::vector<Point3> flatten_cubic(const Point3& p0, const Point3& p1, const Point3& p2,
                                  const Point3& p3, float flatness) {
  std::vector<Point3> out{p0};
  subdivide_cubic(p0, p1, p2, p3, flatness, out);
  return out;
}

// Measures to the unbounded line through a and b, since t is not limited to 0..1. When a and b are
// less than 0.01 apart the direction is unreliable, so the distance to b is used, which also keeps
// halve_cubic working on an arc that ends where it starts.
float sqdist_to_line(const Point3& a, const Point3& b, const Point3& q) {
  const Point3 d = minus(b, a);
  const float length = sqnorm3(d);
  if (length < kLineSqLength) return sqdist3(q, b);
  const float t = dot3(minus(q, a), d) / length;
  return sqdist3(q, along(a, t, b));
}

}  // namespace kvx::restloop
