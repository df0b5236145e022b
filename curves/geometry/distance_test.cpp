/*
 * Checks the distance, search and turning routines against small hand-computed figures, mostly
 * axis-aligned segments whose results are simple numbers. Many out arguments are preset to values
 * that no correct result has, so a missing store, or an unwanted one, shows up. The search tests
 * share the corner() polyline and most turning tests the square() one; both are addressed by
 * ranges of elements numbered from 1. Tests that expect turning_angle's console text, or only want
 * it kept off the console, capture stdout around the call.
 */
#include "curves/geometry/distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/geometry/lines2d.h"

namespace kvx {
namespace {

// One row serves four routines: seg2 is expected of both the clamping and the non-clamping 2D
// form, since they differ only in the parameter they store.
struct SegmentCase {
  const char* what;
  Point3 a, b, p;
  float seg3;    // sqdist_point_segment3
  float seg2;    // sqdist_point_segment2
  float t;       // its unclamped parameter
  float t_end;   // sqdist_point_segment2_end's parameter
  float inside;  // sqdist_foot_inside2
};

TEST(Distance, PointToSegmentTable) {
  // In the second row the foot parameter is 3 / 2 = 1.5, past b, so the distance is measured to b:
  // (3 - 2)^2 = 1. The fourth row adds a height of 3, giving 1 + 9 = 10 in 3D and still 1 in 2D.
  const SegmentCase cases[] = {
      {"foot inside, one unit off", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1, 1, 0.5f, 0.5f, 1},
      {"beyond b: distance to b", {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, 1, 1, 1.5f, 1, kFarDistance},
      {"before a: distance to a", {0, 0, 0}, {2, 0, 0}, {-1, 0, 0}, 1, 1, -0.5f, 0, kFarDistance},
      {"2D ignores z, 3D counts it", {0, 0, 0}, {2, 0, 0}, {1, 1, 3}, 10, 1, 0.5f, 0.5f, 1},
      {"on an end point", {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, 0, 0, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(sqdist_point_segment3(c.a, c.b, c.p), c.seg3);
    float t = -7;
    EXPECT_FLOAT_EQ(sqdist_point_segment2(c.a, c.b, c.p, t), c.seg2);
    EXPECT_FLOAT_EQ(t, c.t);
    t = -7;
    EXPECT_FLOAT_EQ(sqdist_point_segment2_end(c.a, c.b, c.p, t), c.seg2);
    EXPECT_FLOAT_EQ(t, c.t_end);
    t = -7;
    EXPECT_FLOAT_EQ(sqdist_foot_inside2(c.a, c.b, c.p, t), c.inside);
    // The unclamped parameter is expected even in the rows where the distance result is
    // kFarDistance.
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(Distance, DegenerateSegmentMeasuresToB) {
  // Ends 0.0005 apart: squared length 2.5e-7 is below the 1e-6 limit.
  const Point3 a{0, 0, 0}, b{0.0005f, 0, 0}, p{0, 3, 4};
  EXPECT_FLOAT_EQ(sqdist_point_segment3(a, b, p), sqdist3(p, b));
  float t = 5;
  EXPECT_FLOAT_EQ(sqdist_point_segment2(a, b, p, t), sqdist2(p, b));
  EXPECT_EQ(t, 0.0f);
  t = 5;
  EXPECT_EQ(sqdist_foot_inside2(a, b, p, t), kFarDistance);
  EXPECT_EQ(t, 5.0f) << "foot_inside leaves t unchanged on a degenerate segment";
}

TEST(Distance, ZeroLengthLineGivesDistanceToItsPoint) {
  // The line forms used to divide by the zero length.
  const Point3 a{1, 1, 1}, p{4, 5, 1};
  float t = 9;
  EXPECT_FLOAT_EQ(sqdist_point_line3(a, a, p, t), 25);
  EXPECT_EQ(t, 0.0f);
  t = 9;
  // The offset (3, 4) gives 9 + 16 = 25, and the height of 100 must not enter the 2D form.
  EXPECT_FLOAT_EQ(sqdist_point_line2(a, a, Point3{4, 5, 100}, t), 25);
  EXPECT_EQ(t, 0.0f);
}

TEST(Distance, LineFormsDoNotClamp) {
  const Point3 a{0, 0, 0}, b{1, 0, 0};
  float t = 0;
  // The foot is at x = 3, three segment lengths from a, and the point lies 2 beside the line:
  // squared distance 4 rather than the 8 measured to b.
  EXPECT_FLOAT_EQ(sqdist_point_line2(a, b, Point3{3, 2, 7}, t), 4);
  EXPECT_FLOAT_EQ(t, 3);
  EXPECT_FLOAT_EQ(sqdist_point_line3(a, b, Point3{-2, 0, 2}, t), 4);
  EXPECT_FLOAT_EQ(t, -2);
}

// Exact comparison works here because the inputs are small integers and the two roots are of 25
// and 49, all exact in a float.
TEST(Distance, ProductsAndDifferences) {
  const Point3 a{1, 2, 3}, b{4, 5, 6};
  EXPECT_EQ(dot3(a, b), 32.0f);
  Point3 c = cross3(a, b);
  EXPECT_EQ(c.x, -3.0f);
  EXPECT_EQ(c.y, 6.0f);
  EXPECT_EQ(c.z, -3.0f);
  c = vec_sub(a, b);  // b - a
  EXPECT_EQ(c.x, 3.0f);
  EXPECT_EQ(c.z, 3.0f);
  EXPECT_EQ(sqnorm3(a), 14.0f);
  EXPECT_EQ(sqdist3(a, b), 27.0f);
  EXPECT_EQ(sqdist2(a, b), 18.0f);
  EXPECT_EQ(sqdist2_xyz(a, 4, 6, 1000), 25.0f);
  EXPECT_EQ(dist2(Point3{0, 0, 9}, Point3{3, 4, 0}), 5.0f);
  EXPECT_EQ(dist3(Point3{0, 0, 0}, Point3{2, 3, 6}), 7.0f);
}

// Two segments of a polyline: (0,0)-(2,0)-(2,2).
std::vector<Point3> corner() { return {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}; }

TEST(Distance, NearestSegmentTiesKeepTheFirst) {
  const auto pts = corner();
  // (3, -1) is at squared distance 2 from both segments (from the shared vertex).
  float d = 0;
  int i = -1;
  nearest_segment2(pts, 1, 3, Point3{3, -1, 0}, d, i);
  EXPECT_EQ(i, 1);
  EXPECT_FLOAT_EQ(d, 2);
  nearest_segment3(pts, 1, 3, Point3{3, -1, 0}, d, i);
  EXPECT_EQ(i, 1);
  // Segment 1 is nearest at its end (2, 0), at 1 + 2.25 = 3.25; segment 2 is 1 away and wins
  // although it is scanned later.
  nearest_segment2(pts, 1, 3, Point3{3, 1.5f, 0}, d, i);
  EXPECT_EQ(i, 2);
  EXPECT_FLOAT_EQ(d, 1);
}

TEST(Distance, NearestSegmentEndCountsTheEndVertex) {
  const auto pts = corner();
  float d = 0;
  int i = 0;
  Point3 q;
  // Beyond the corner, outside both segments: nearest point is element 2, the end of segment 1.
  nearest_segment2_end(pts, 1, 3, Point3{3, -1, 0}, d, i, q);
  // Segment 1 wins with t clamped to 1, so the index is 1 + 1. The next search also gives 2, but
  // there it is segment 2 itself with t = 0.5.
  EXPECT_EQ(i, 2);
  EXPECT_EQ(q.x, 2.0f);
  EXPECT_EQ(q.y, 0.0f);
  // Inside segment 2.
  nearest_segment2_end(pts, 1, 3, Point3{2.5f, 1, 0}, d, i, q);
  EXPECT_EQ(i, 2);
  EXPECT_FLOAT_EQ(q.y, 1);
  EXPECT_FLOAT_EQ(d, 0.25f);
}

TEST(Distance, NearestFootAndVertex) {
  const auto pts = corner();
  float d = 0;
  int i = 0;
  Point3 foot{7, 7, 7};
  // The foot parameters are 1.5 on segment 1 and -0.5 on segment 2, so neither qualifies and foot
  // must keep its 7s.
  nearest_segment2_foot(pts, 1, 3, Point3{3, -1, 0}, d, i, foot);
  EXPECT_EQ(i, 0) << "no foot lies on either segment";
  EXPECT_EQ(d, kFarDistance);
  EXPECT_EQ(foot.x, 7.0f);
  nearest_segment2_foot(pts, 1, 3, Point3{1, 0.5f, 0}, d, i, foot);
  EXPECT_EQ(i, 1);
  EXPECT_FLOAT_EQ(foot.x, 1);
  EXPECT_FLOAT_EQ(foot.y, 0);
  nearest_vertex2(pts, 1, 3, Point3{2.1f, 1.9f, 0}, d, i);
  EXPECT_EQ(i, 3);
  int seg = -1, vtx = -1;
  const std::vector<Point3> other{{5, 5, 0}, {1, 0.25f, 0}, {9, 9, 0}};
  // Vertex 2 of the other polyline is 0.25 above segment 1, squared 0.0625, and 1 from segment 2.
  nearest_segment_pair(pts, 1, 3, other, 1, 3, seg, vtx);
  EXPECT_EQ(seg, 1);
  EXPECT_EQ(vtx, 2);
}

TEST(Distance, NearestSearchesStayInsideTheArray) {
  // A range reaching past the array, or a single point, reads nothing outside it.
  const auto pts = corner();
  float d = 0;
  int i = -1;
  nearest_segment2(pts, 1, 10, Point3{3, 1.5f, 0}, d, i);
  EXPECT_EQ(i, 2);
  // A range of one element holds no segment, so the start value and index 0 come back.
  nearest_segment2(pts, 2, 2, Point3{0, 0, 0}, d, i);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(d, kFarDistance);
  // Element 0 does not exist and is skipped; the result is still numbered from the array's start,
  // not from the range's.
  nearest_vertex2(pts, 0, 10, Point3{0, 0, 0}, d, i);
  EXPECT_EQ(i, 1);
  int seg = -1, vtx = -1;
  // The first polyline has no segment, so the vertex index is 0 too, although the second has three
  // vertices.
  nearest_segment_pair(pts, 1, 1, pts, 1, 3, seg, vtx);
  EXPECT_EQ(seg, 0);
  EXPECT_EQ(vtx, 0);
}

std::vector<Point3> square(float dx, float dy, bool ccw) {
  std::vector<Point3> s{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  // Swapping the second and fourth points reverses the direction of travel and leaves the shared
  // start and closing point in place.
  if (!ccw) std::swap(s[1], s[3]);
  for (auto& p : s) {
    p.x += dx;
    p.y += dy;
  }
  return s;
}

TEST(Distance, TurningAngleOfSquares) {
  // last - first is 4, so the step is 1 and four left turns of 90 degrees are summed; the
  // clockwise square gives the negative sum.
  float angle = turning_angle(square(0, 0, true), 1, 5);
  EXPECT_NEAR(angle, 360.0f, 0.01f);
  angle = turning_angle(square(0, 0, false), 1, 5);
  EXPECT_NEAR(angle, -360.0f, 0.01f);
  // Translating by an exact amount changes nothing.
  const float moved = turning_angle(square(8, -16, true), 1, 5);
  angle = turning_angle(square(0, 0, true), 1, 5);
  // Exact equality holds because 8 and -16, added to 0 or 1, are exact in a float, so the edge
  // differences are identical.
  EXPECT_EQ(moved, angle);
}

TEST(Distance, TurningAnglePrintsItsConsoleRecord) {
  ::testing::internal::CaptureStdout();
  const float angle = turning_angle(square(0, 0, true), 1, 5);
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The list-directed record: its blank (carriage control, not shown), the text, the REAL in
  // 15 columns with 6 decimals of which only 7 significant digits show. The four quarter turns
  // sum to 6.2831855 in REALs; times 180 / 3.1416 that is 359.99921.
  EXPECT_NEAR(angle, 359.99921f, 1e-4f);
  // Of the six blanks, one ends the text and five pad the ten characters of the number to 15
  // columns.
  EXPECT_NE(out.find("angle:      359.999200"), std::string::npos) << "[" << out << "]";
}

TEST(Distance, TurningAngleStepsByFourOnLongPolylines) {
  // 17 points around a circle (the last repeats the first): the step of 4 visits 5 of them.
  std::vector<Point3> c;
  for (int k = 0; k <= 16; ++k) {
    const double a = 2 * M_PI * k / 16;
    c.push_back(Point3{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0});
  }
  // last - first is 16, so elements 1, 5, 9, 13 and 17 are used: a square inscribed in the circle,
  // again four quarter turns.
  const float angle = turning_angle(c, 1, 17);
  EXPECT_NEAR(angle, 360.0f, 0.05f);
}

TEST(Distance, TurningAngleOfTooFewPointsIsZero) {
  const std::vector<Point3> two{{0, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(turning_angle(two, 1, 1), 0.0f);  // used to read the element before first
  EXPECT_EQ(turning_angle(two, 1, 2), 0.0f);
  // Unlike the nearest searches, which drop the absent elements, a range past the array gives 0 as
  // a whole.
  EXPECT_EQ(turning_angle(square(0, 0, true), 1, 9), 0.0f);  // range past the array
}

TEST(Distance, ByReferenceFormsStoreTheirValueForm) {
  const Point3 a{1, 2, 3}, b{4, 5, 7};
  Point3 c{-9, -9, -9};
  cross3(a, b, c);
  EXPECT_EQ(c.x, cross3(a, b).x);
  EXPECT_EQ(c.y, cross3(a, b).y);
  EXPECT_EQ(c.z, cross3(a, b).z);
  c = Point3{-9, -9, -9};
  vec_sub(c, a, b);
  EXPECT_EQ(c.x, vec_sub(a, b).x);
  EXPECT_EQ(c.y, vec_sub(a, b).y);
  EXPECT_EQ(c.z, vec_sub(a, b).z);
  ::testing::internal::CaptureStdout();
  float angle = 5;
  turning_angle(square(0, 0, true), 1, 5, angle);
  const float value = turning_angle(square(0, 0, true), 1, 5);
  std::fflush(stdout);
  ::testing::internal::GetCapturedStdout();
  // Both forms run the same calculation on equal input, so the results must match exactly; the
  // preset 5 would reveal a missing store.
  EXPECT_EQ(angle, value);
}

}  // namespace
}  // namespace kvx
