/*
 * Checks the smoothing, flattening, projection and corner-cutting functions of bezier2 against
 * values worked out by hand on small polylines and arcs. Most inputs lie in the plane z = 0 with
 * simple coordinates, so each expected point can be recomputed from the control points. Corner
 * cases are tried first on the leg calculation alone and then through whole polylines, where point
 * counts and positions show which midpoints were written. The tests share no data of their own,
 * but the sampling test touches the program identification held by the error protocol and resets
 * it before and after.
 */
#include "programs/restloop/bezier_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "progsvc/protocol/error_protocol.h"

namespace {

namespace rl = kvx::restloop;
using kvx::Point3;

constexpr float kFlat = rl::kSmoothingFlatness;
constexpr float kApex = rl::kSmoothingApexLimit;

// The tolerance is absolute and applies to each coordinate separately; what names the failing case
// in the message.
void expect_point(const Point3& p, float x, float y, float z, const char* what, float eps = 1e-5f) {
  EXPECT_NEAR(p.x, x, eps) << what;
  EXPECT_NEAR(p.y, y, eps) << what;
  EXPECT_NEAR(p.z, z, eps) << what;
}

float sq(const Point3& a, const Point3& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

TEST(BezierSmoothing, ShortAndStraightPolylines) {
  const std::vector<Point3> one{{1, 2, 3}};
  EXPECT_EQ(rl::flatten_bezier(one, kFlat, kApex).size(), 1u);
  const std::vector<Point3> two{{1, 2, 3}, {4, 5, 6}};
  const auto out2 = rl::flatten_bezier(two, kFlat, kApex);
  ASSERT_EQ(out2.size(), 2u);
  expect_point(out2[1], 4, 5, 6, "two points");
  EXPECT_TRUE(rl::flatten_bezier(std::vector<Point3>{}, kFlat, kApex).empty());
  // A straight corner is flat at once: equal legs (kind 1) write the arc's end and M2.
  const std::vector<Point3> line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const auto out = rl::flatten_bezier(line, kFlat, kApex);
  // M1 = 0.5 follows the start, then the arc's end and M2 coincide at 1.5. The repeated point is
  // expected output: duplicates are not removed.
  const std::vector<float> x{0, 0.5f, 1.5f, 1.5f, 2};
  ASSERT_EQ(out.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) expect_point(out[i], x[i], 0, 0, "straight");
}

TEST(BezierSmoothing, CornerLegTable) {
  struct Case {
    const char* what;
    Point3 m1, v, m2;
    float apex;
    int kind;
    Point3 a, b;
  };
  // Limits of 100 and 1 exceed the apex distances here (3.125 for legs of 5, 0.03125 for legs of
  // 0.5), so those rows show leg equalisation alone. The rows with kApex let the cut act, except
  // where a zero leg leaves nothing to cut.
  const std::vector<Case> cases = {
      {"equal legs", {5, 0, 0}, {10, 0, 0}, {10, 5, 0}, 100.0f, 1, {5, 0, 0}, {10, 5, 0}},
      {"first leg longer", {2, 0, 0}, {4, 0, 0}, {4, 0.5f, 0}, 1.0f, 0, {3.5f, 0, 0}, {4, 0.5f, 0}},
      {"second leg longer",
       {3.5f, 0, 0},
       {4, 0, 0},
       {4, 2, 0},
       1.0f,
       1,
       {3.5f, 0, 0},
       {4, 0.5f, 0}},
      // h = (4 * 25 - 50) / 16 = 3.125 > 0.02: s = sqrt(0.02 / 3.125) = 0.08.
      {"sharp corner cut",
       {5, 0, 0},
       {10, 0, 0},
       {10, 5, 0},
       kApex,
       2,
       {9.6f, 0, 0},
       {10, 0.4f, 0}},
      {"three coincident points", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, kApex, 1, {1, 1, 1}, {1, 1, 1}},
      {"M1 on the vertex", {1, 0, 0}, {1, 0, 0}, {3, 0, 0}, kApex, 1, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const rl::CornerLegs legs = rl::equalise_corner_legs(c.m1, c.v, c.m2, c.apex);
    EXPECT_EQ(legs.kind, c.kind) << c.what;
    expect_point(legs.a, c.a.x, c.a.y, c.a.z, c.what);
    expect_point(legs.b, c.b.x, c.b.y, c.b.z, c.what);
  }
}

// Kind 2: neither midpoint is written, the arc's middle lies at squared distance 0.02 from the
// vertex, and the output runs straight from M1 to the first point after the shortened arc's start.
TEST(BezierSmoothing, SharpCornerShortensBothLegs) {
  const std::vector<Point3> corner{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  const auto out = rl::flatten_bezier(corner, kFlat, kApex);
  ASSERT_GE(out.size(), 5u);
  expect_point(out[0], 0, 0, 0, "start");
  expect_point(out[1], 5, 0, 0, "first midpoint");
  expect_point(out[out.size() - 2], 10, 0.4f, 0, "arc end");
  expect_point(out.back(), 10, 10, 0, "end");
  float nearest = 1e9f;
  // Starts after the first point and M1 and stops before the last point, leaving only what the
  // corner wrote.
  for (std::size_t i = 2; i + 1 < out.size(); ++i) {
    EXPECT_GT(out[i].x, 9.6f);  // the arc's start A' itself is not written
    EXPECT_LE(out[i].x, 10.0f);
    // M2 is (10, 5), so a y of 5 here would mean that the midpoint had been written after all.
    EXPECT_NE(out[i].y, 5.0f);
    nearest = std::min(nearest, sq(out[i], corner[1]));
  }
  // The arc runs from (9.6, 0) to (10, 0.4) with its middle at (9.9, 0.1), which is 0.01 + 0.01
  // from the vertex. Its flatness of 0.02 is above the limit, so the first halving puts that
  // middle into the output.
  EXPECT_NEAR(nearest, 0.02f, 1e-5f);
}

TEST(BezierSmoothing, ClosedPolylineReturnsToItsFirstMidpoint) {
  const std::vector<Point3> square{
      {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0.05f, 0.05f, 0}};
  // The last point is 0.05^2 + 0.05^2 = 0.005 from the first, below kClosedSqDistance, so the
  // polyline counts as closed.
  const auto out = rl::flatten_bezier(square, kFlat, kApex);
  expect_point(out.front(), 5, 0, 0, "starts at the first midpoint");
  expect_point(out.back(), 5, 0, 0, "ends there");
  // The first point's corner is rounded too; point n itself never appears.
  float nearest = 1e9f;
  for (const Point3& p : out) {
    EXPECT_GT(sq(p, square[4]), 0.0f);
    nearest = std::min(nearest, sq(p, square[0]));
  }
  EXPECT_NEAR(nearest, 0.02f, 1e-4f);
  // The same polyline open (its last point far away) keeps both ends.
  std::vector<Point3> open = square;
  // Now 25 in squared distance from the first point, far above the closing limit.
  open.back() = {0, 5, 0};
  const auto out_open = rl::flatten_bezier(open, kFlat, kApex);
  expect_point(out_open.front(), 0, 0, 0, "open start");
  expect_point(out_open.back(), 0, 5, 0, "open end");
}

// Halving an arc writes points on the parabola y = x - x^2/2 (dyadic parameters): flatness 0.25
// needs four halvings to fall below 1e-5, so 16 points.
TEST(BezierFlattening, QuadraticArcOnItsCurve) {
  const Point3 p0{0, 0, 0}, p1{1, 1, 0}, p2{2, 0, 0};
  std::vector<Point3> out;
  rl::subdivide_quadratic(p0, p1, p2, kFlat, out);
  // Each halving divides the flatness by 16: 0.25 / 16^3 is about 6.1e-5, still too large, and
  // 0.25 / 16^4 is about 3.8e-6. All pieces shrink alike, hence 2^4 end points.
  ASSERT_EQ(out.size(), 16u);
  for (const Point3& p : out) EXPECT_NEAR(p.y, p.x - p.x * p.x / 2, 1e-6f);
  expect_point(out.back(), 2, 0, 0, "end");
  const auto with_start = rl::flatten_quadratic(p0, p1, p2, kFlat);
  ASSERT_EQ(with_start.size(), 17u);
  expect_point(with_start.front(), 0, 0, 0, "start");
  std::vector<Point3> seg{{7, 7, 7}, {8, 8, 8}};
  rl::flatten_bezier_segment(p0, p1, p2, kFlat, seg);
  // The 8, 8, 8 entry is dropped: one kept point plus 16 appended ones.
  ASSERT_EQ(seg.size(), 17u);
  expect_point(seg.front(), 7, 7, 7, "kept first point");
}

// Coordinates so large that float midpoints stop moving, and NaN coordinates: the halving ends.
TEST(BezierFlattening, HalvingEndsWhereFloatsStopMoving) {
  const float a = 1e30f;
  // No float lies between a and u, so a midpoint must round to one of them, while their gap
  // squared stays far above the flatness limit. Only the progress and depth stops can end this
  // arc.
  const float u = std::nextafter(a, 2e30f);
  std::vector<Point3> out;
  rl::subdivide_quadratic({a, 0, 0}, {u, 0, 0}, {u, 0, 0}, kFlat, out);
  ASSERT_FALSE(out.empty());
  // Splitting both halves at every level would give 2^64 points; this bound allows for only one
  // half being split further per level.
  EXPECT_LE(out.size(), static_cast<std::size_t>(rl::kMaxHalvings) + 1);
  EXPECT_EQ(out.back().x, u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  out.clear();
  // Comparisons with NaN are false, so the arc never tests as flat; it must still yield a single
  // point.
  rl::subdivide_quadratic({0, 0, 0}, {nan, 0, 0}, {1, 0, 0}, kFlat, out);
  EXPECT_EQ(out.size(), 1u);
  out.clear();
  rl::subdivide_cubic({a, 0, 0}, {u, 1e29f, 0}, {u, -1e29f, 0}, {a, 0, 0}, kFlat, out);
  EXPECT_LE(out.size(), 1u << 20);
}

TEST(BezierFlattening, CubicArcs) {
  // A straight cubic is flat at once.
  auto line = rl::flatten_cubic({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, kFlat);
  ASSERT_EQ(line.size(), 2u);
  expect_point(line[1], 3, 0, 0, "straight cubic");
  // An S-curve ends at its last control point, every point between the control polygon's ends.
  auto s = rl::flatten_cubic({0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 0}, kFlat);
  EXPECT_GT(s.size(), 4u);
  expect_point(s.back(), 3, 0, 0, "S-curve end");
}

TEST(BezierSegments, CoefficientsEvaluationAndTable) {
  const Point3 p0{0, 0, 0}, p1{1, 2, 0}, p2{4, 0, 2};
  const rl::QuadSegment s = rl::make_bezier_coefficients(p0, p1, p2);
  expect_point(s.a, 2, -4, 2, "A");
  expect_point(s.b, 2, 4, 0, "B");
  expect_point(rl::eval_bezier_segment(s, 0), 0, 0, 0, "t = 0");
  expect_point(rl::eval_bezier_segment(s, 1), 4, 0, 2, "t = 1");
  // 0.25 A + 0.5 B = (0.5 + 1, -1 + 2, 0.5 + 0).
  expect_point(rl::eval_bezier_segment(s, 0.5f), 1.5f, 1, 0.5f, "t = 1/2");
  const rl::QuadSegment l = rl::make_line_coefficients(p0, p2);
  expect_point(rl::eval_bezier_segment(l, 0.25f), 1, 0, 0.5f, "line");
  expect_point(rl::eval_bezier_segment(rl::make_point_coefficients(p1), 0.7f), 1, 2, 0, "point");
  // Coefficients run from the highest power down: 8 - 24 + 22 - 6 = 0 at t = 2.
  EXPECT_EQ(rl::eval_cubic(1, -6, 11, -6, 2), 0.0f);
  EXPECT_EQ(rl::eval_cubic(1, 0, 0, 1, 2), 9.0f);
  rl::SegmentTable table;
  rl::put_bezier_segment(s, table);
  rl::put_bezier_segment(l, table);
  expect_point(rl::get_bezier_segment(table, 2).b, 4, 0, 2, "table");
}

TEST(BezierSegments, Projections) {
  const rl::QuadSegment line = rl::make_line_coefficients({0, 0, 0}, {10, 0, 0});
  rl::Projection p = rl::project_on_bezier_segment(line, {3, 4, 0});
  expect_point(p.point, 3, 0, 0, "foot on a line");
  EXPECT_NEAR(p.sqdist, 16, 1e-4f);
  // The foot would be at t = -0.5, outside the segment, so the nearer end is taken.
  p = rl::project_on_bezier_segment(line, {-5, 0, 0});
  expect_point(p.point, 0, 0, 0, "before the start");
  const rl::QuadSegment arc = rl::make_bezier_coefficients({0, 0, 0}, {1, 1, 0}, {2, 0, 0});
  p = rl::project_on_bezier_segment(arc, {1, 5, 0});
  expect_point(p.point, 1, 0.5f, 0, "apex", 1e-4f);
  EXPECT_NEAR(p.sqdist, 20.25f, 1e-3f);
  // With A and B zero the derivative vanishes everywhere and has no sign change; the end point
  // still gives the distance 2^2.
  p = rl::project_on_bezier_segment(rl::make_point_coefficients({1, 1, 1}), {1, 1, 3});
  EXPECT_NEAR(p.sqdist, 4, 1e-6f);
  const rl::SegmentTable table{line, rl::make_line_coefficients({0, 1, 0}, {10, 1, 0})};
  p = rl::project_on_bezier_curve(table, {5, 0.9f, 0});
  expect_point(p.point, 5, 1, 0, "nearer segment");
  EXPECT_EQ(rl::project_on_bezier_curve({}, {0, 0, 0}).sqdist, 1e38f);
}

TEST(BezierCorners, StraightnessCutsAndFits) {
  EXPECT_EQ(rl::measure_corner_straightness({0, 0, 0}, {1, 0, 0}, {2, 0.01f, 0}), 0.01f);
  EXPECT_EQ(rl::measure_corner_straightness({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), 99999.0f);
  // A full reversal also has a squared cosine of 1; the u.v > 0 condition keeps it from passing as
  // straight.
  EXPECT_EQ(rl::measure_corner_straightness({0, 0, 0}, {1, 0, 0}, {0, 0, 0}), 99999.0f);
  // 4 |V - M1|^2 - |M2 - M1|^2 = 4: c = 4 tolerance = 0.04, s = 0.2.
  const rl::CornerLegs cut = rl::cut_corner_legs({0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 0.01f);
  expect_point(cut.a, 0.8f, 0.8f, 0, "cut A'");
  expect_point(cut.b, 1.2f, 0.8f, 0, "cut B'");
  rl::SegmentTable table;
  rl::fit_corner_arc({0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 0.01f, table);
  EXPECT_EQ(table.size(), 3u);
  table.clear();
  rl::fit_corner_arc({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.01f, table);
  EXPECT_EQ(table.size(), 1u);
  // Apex 0.25 from V; three halvings bring it to 0.0039 <= 0.01.
  table.clear();
  std::vector<Point3> out;
  rl::pull_arc_to_corner({0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 0.01f, 4, table, out);
  ASSERT_EQ(table.size(), 3u);
  // Each pull halves the legs and quarters the squared distance: 0.25, 0.0625, 0.0156, 0.0039. The
  // start is then 1/8 of the leg from V. Entry 1 is the arc, between the two lines.
  expect_point(rl::eval_bezier_segment(table[1], 0), 0.875f, 0.875f, 0, "pulled arc start");
  ASSERT_EQ(out.size(), 6u);
  expect_point(out.front(), 0, 0, 0, "M1");
  expect_point(out.back(), 2, 0, 0, "M2");
  // The smaller squared leg is 25, above the limit 1, so both legs are cut to length 1.
  const rl::CornerLegs short_legs = rl::shorten_corner_legs({0, 0, 0}, {10, 0, 0}, {10, 5, 0}, 1);
  EXPECT_EQ(short_legs.kind, 2);
  expect_point(short_legs.a, 9, 0, 0, "shortened A'");
  expect_point(short_legs.b, 10, 1, 0, "shortened B'");
  EXPECT_NEAR(rl::sqdist_to_line({0, 0, 0}, {10, 0, 0}, {5, 3, 0}), 9, 1e-5f);
  // The squared length of a-b is 1e-6, below 0.0001, so the distance to b counts: 1.999^2. The
  // line itself passes through q and would give 0.
  EXPECT_NEAR(rl::sqdist_to_line({1, 1, 0}, {1, 1.001f, 0}, {1, 3, 0}), 3.996001f, 1e-4f);
}

TEST(BezierSampling, SampledArcsAndTheTable) {
  // sample_bezier stores its stamp in state that outlives the call, so it is cleared here and
  // again at the end.
  kvx::reset_error_protocol_for_tests();
  rl::SegmentTable table;
  const std::vector<Point3> corner{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  const auto out = rl::sample_bezier(corner, 4, table);
  EXPECT_EQ(kvx::program_identification_trimmed(), "@(#)bezier2\t1.5  3/9/99 KARVEX");
  ASSERT_EQ(table.size(), 3u);  // first line, the arc, last line
  // The start and M1, four samples whose last (t = 1) is the arc's end, then the last point; the
  // cut corner adds no M2.
  ASSERT_EQ(out.size(), 2u + 4u + 1u);
  expect_point(out[1], 5, 0, 0, "first midpoint");
  expect_point(out[5], 10, 0.4f, 0, "arc end");
  expect_point(out.back(), 10, 10, 0, "end");
  const auto alt = rl::flatten_bezier_alt(corner, kFlat, kApex);
  expect_point(alt.back(), 10, 10, 0, "alt end");
  kvx::reset_error_protocol_for_tests();
}

}  // namespace
