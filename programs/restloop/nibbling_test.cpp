// Nibbling: interval operations, an analytic geometry table, the swept zone of a tile and its
// capacities, a brute-force property test, and the indexed scan against the literal one.
#include "programs/restloop/nibbling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "programs/restloop/restloop_test_support.h"

namespace kvx::restloop {
namespace {

// End marker, all three coordinates 99999. It closes each run of a random section and follows each
// kept piece in the expected output, so a kept piece takes three points: start, end, marker. Code
// that walks a section recognises it by x alone, against 99998, which no scene coordinate comes
// near.
const Point3 kM{99999.0f, 99999.0f, 99999.0f};

// ---- Intervals ----------------------------------------------------------------------------

struct IntervalCase {
  // The operands, then the expected union and intersection. Results are compared with exact float
  // equality, which works because each expected bound is one of the input bounds, not a computed
  // value.
  Intervals a, b, unite, intersect;
};

// Touching intervals behave differently in the two operations: the union merges [0, 0.5] and [0.5,
// 1] into one pair, while the intersection keeps the zero-length pair (0.5, 0.5). In the fourth
// row [0.15, 0.55] bridges two intervals of the first list into one. The last row passes the
// operands out of order, and the union must still come out ascending.
TEST(NibblingIntervals, UnionAndIntersectionTable) {
  const IntervalCase cases[] = {
      {{}, {0.2f, 0.4f}, {0.2f, 0.4f}, {}},
      {{0.0f, 0.5f}, {0.5f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}},  // touching
      {{0.1f, 0.3f}, {0.2f, 0.6f}, {0.1f, 0.6f}, {0.2f, 0.3f}},
      {{0.1f, 0.2f, 0.5f, 0.6f}, {0.15f, 0.55f}, {0.1f, 0.6f}, {0.15f, 0.2f, 0.5f, 0.55f}},
      {{0.7f, 0.9f}, {0.1f, 0.2f}, {0.1f, 0.2f, 0.7f, 0.9f}, {}},
  };
  for (const IntervalCase& c : cases) {
    EXPECT_EQ(unite_intervals(c.a, c.b), c.unite);
    EXPECT_EQ(intersect_intervals(c.a, c.b), c.intersect);
  }
}

// In complement_intervals the first list is what is removed and the second is what it is removed
// from: taking [0.2, 0.4] out of [0, 1] leaves [0, 0.2] and [0.4, 1].
TEST(NibblingIntervals, ComplementCoverAndDrop) {
  EXPECT_EQ(complement_in_line({}), (Intervals{-99999.0f, 99999.0f}));
  EXPECT_EQ(complement_in_line({0.2f, 0.4f}), (Intervals{-99999.0f, 0.2f, 0.4f, 99999.0f}));
  EXPECT_EQ(complement_intervals({0.2f, 0.4f}, {0.0f, 1.0f}), (Intervals{0.0f, 0.2f, 0.4f, 1.0f}));
  // The second list's bound goes first on a tie: no empty interval at 0.
  EXPECT_EQ(complement_intervals({-0.5f, 0.0f}, {0.0f, 1.0f}), (Intervals{0.0f, 1.0f}));
  // Without this step a zero-length pair such as (0, 0) would remain in the list as an interval of
  // its own.
  EXPECT_EQ(drop_empty_intervals({0.0f, 0.0f, 0.0f, 1.0f}), (Intervals{0.0f, 1.0f}));
  EXPECT_TRUE(covers_unit_interval({-0.5f, 1.0f}));
  // Cover is judged pair by pair: these two pairs together span 0 to 1, but neither does so alone.
  // A list must have gone through unite_intervals, which merges touching pairs, before the answer
  // means full cover.
  EXPECT_FALSE(covers_unit_interval({-0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_FALSE(covers_unit_interval({1.5f, 2.0f}));
  EXPECT_FALSE(covers_unit_interval({0.1f, 1.0f}));
}

// The quadratic is a t^2 + 2 b t + c, so b is half the usual middle coefficient and the
// discriminant is b^2 - a c. For the tangent case 4 - 4 = 0, and a double root gives no interval.
TEST(NibblingIntervals, RootsAreSnappedNearTheEnds) {
  // (t - 0.000004)(t - 0.5): a = 1, b = -(sum)/2, c = product.
  const Intervals near0 = solve_segment_quadratic(1.0, -0.250002, 0.000002);
  ASSERT_EQ(near0.size(), 2u);
  EXPECT_EQ(near0[0], 0.00001f);
  EXPECT_NEAR(near0[1], 0.5f, 1e-6f);
  // The root 0.999996 is within 1e-5 of 1 and is pulled back inside to 0.99999; the root 0.2 stays
  // clear of both ends.
  const Intervals near1 = solve_segment_quadratic(1.0, -(0.2 + 0.999996) / 2, 0.2 * 0.999996);
  EXPECT_EQ(near1[1], 0.99999f);
  EXPECT_TRUE(solve_segment_quadratic(4.0, -2.0, 1.0).empty());  // tangent: discriminant 0
  double ta = 0.000001, tb = 1.000004;
  nudge_slab_bounds(ta, tb);
  // The expected values are float constants widened to double; the double literals 0.00005 and
  // 1.00005 differ in the low bits and would fail the exact comparison.
  EXPECT_EQ(ta, static_cast<double>(0.00005f));
  EXPECT_EQ(tb, static_cast<double>(1.00005f));
}

// ---- Geometry table -------------------------------------------------------------------------

// The previous curves: one long segment along x from (0, 0, 0) to (10, 0, 0) (a capsule), and a
// residue point at (20, 0, 0) (a sphere), R = 1.
struct Scene {
  // The zone refers to points by index into pieces.points, so both are kept together and must come
  // from the same interet call.
  CurvePieces pieces;
  SweptZone zone;
  Scene() {
    pieces.points = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    pieces.windows = {{0, 10, 0, 0}};
    // Ranges are 1-based. The first entry is the curve, points 1 to 2 inclusive; the final entry
    // is the residue, from point 3 up to but not including 4. Hence first and last have one entry
    // more than windows.
    pieces.first = {1, 3};
    pieces.last = {2, 4};
    // The tile window is ordered xmin, ymin, xmax, ymax, unlike the rows of pieces.windows, which
    // run xmin, xmax, ymin, ymax. The short-segment limit 0.08 is a squared length, far below the
    // segment's 100.
    interet({-50, -50, 50, 50}, pieces, 0.08f, 1.0f, zone);
  }
};

// nibble_section appends to both members, so a fresh object is needed wherever one call's output
// is checked alone.
struct Nibbled {
  std::vector<Point3> kept;
  BoundaryLists lists;
};

// Takes the whole section as a single run, without a marker, of the X family. The index is built
// in both modes but handed over only for the indexed scan; it keeps a reference to the zone and a
// view of the points, so the scene must outlive it.
Nibbled nibble(const Scene& s, std::vector<Point3> section, bool indexed = false) {
  Nibbled out;
  SweptZoneIndex index(s.zone, s.pieces.points, 1.0f);
  nibble_section(section, 1, static_cast<int>(section.size()), s.pieces.points, s.zone, 1.0f, 1.0f,
                 out.kept, 1, out.lists, indexed ? &index : nullptr);
  return out;
}

// The size check comes first so that the loop cannot read past the shorter list. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void expect_points(const std::vector<Point3>& got, const std::vector<Point3>& want,
                   float tol = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].x, want[k].x, tol) << k;
    EXPECT_NEAR(got[k].y, want[k].y, tol) << k;
    EXPECT_NEAR(got[k].z, want[k].z, tol) << k;
  }
}

TEST(NibblingGeometry, SceneHasOneCapsuleAndOneSphere) {
  Scene s;
  ASSERT_EQ(s.zone.capsules.size(), 1u);
  // The residue point enters by its 1-based index. The ends of the long segment are not listed as
  // spheres, because the capsule brings its own end balls.
  EXPECT_EQ(s.zone.spheres, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(s.zone.capsules[0].length, 10.0f);
}

// One section and its expected output; kept includes the end markers.
struct GeometryCase {
  const char* name;
  std::vector<Point3> section;
  std::vector<Point3> kept;
  std::vector<Point3> starts, ends;  // boundary lists 1 and 2 (family 1)
};

// Each row is worked by hand against the cylinder round y = z = 0 from x = 0 to 10 and the ball at
// x = 20, both of radius 1.
TEST(NibblingGeometry, AnalyticTable) {
  const Scene s;
  // The segment reaches y = -1 at t = 4 / 4.00002 = 0.999995, which is snapped to 0.99999, so the
  // kept piece ends near y = -1.00002.
  const float near1_y = -5.0f + 0.99999f * 4.00002f;
  // The segment leaves the zone at about t = 0.000001, snapped to 0.00001, so the kept piece
  // starts near y = -1.000045. That is farther from -1 than the tolerance 2e-5, so a missing snap
  // would fail.
  const float near0_y = -0.999995f + 0.00001f * (-6.0f + 0.999995f);
  // A row without boundary points is either wholly kept or wholly removed: ends of the section
  // itself are not boundary points. In the parallel row, y = 0.5 meets the end balls sqrt(1 -
  // 0.25) = sqrt(0.75) beyond the segment's ends. The zero-length rows show that such a segment is
  // dropped inside the cylinder but kept inside a ball alone.
  const GeometryCase cases[] = {
      {"far from every curve", {{0, 5, 0}, {10, 5, 0}}, {{0, 5, 0}, {10, 5, 0}, kM}, {}, {}},
      {"fully covered", {{2, 0.5f, 0}, {8, 0.5f, 0}}, {}, {}, {}},
      {"crossed in the middle",
       {{5, -3, 0}, {5, 3, 0}},
       {{5, -3, 0}, {5, -1, 0}, kM, {5, 1, 0}, {5, 3, 0}, kM},
       {{5, 1, 0}},
       {{5, -1, 0}}},
      {"root within 1e-5 of the end",
       {{5, -5, 0}, {5, -0.99998f, 0}},
       {{5, -5, 0}, {5, near1_y, 0}, kM},
       {},
       {{5, near1_y, 0}}},
      {"root within 1e-5 of the start",
       {{5, -0.999995f, 0}, {5, -6, 0}},
       {{5, near0_y, 0}, {5, -6, 0}, kM},
       {{5, near0_y, 0}},
       {}},
      {"tangent to the cylinder", {{5, -3, 1}, {5, 3, 1}}, {{5, -3, 1}, {5, 3, 1}, kM}, {}, {}},
      {"tangent to the sphere", {{19, 1, 0}, {21, 1, 0}}, {{19, 1, 0}, {21, 1, 0}, kM}, {}, {}},
      {"parallel inside the radius, past both ends",
       {{-3, 0.5f, 0}, {13, 0.5f, 0}},
       {{-3, 0.5f, 0},
        {-std::sqrt(0.75f), 0.5f, 0},
        kM,
        {10 + std::sqrt(0.75f), 0.5f, 0},
        {13, 0.5f, 0},
        kM},
       {{10 + std::sqrt(0.75f), 0.5f, 0}},
       {{-std::sqrt(0.75f), 0.5f, 0}}},
      {"zero length inside", {{5, 0.5f, 0}, {5, 0.5f, 0}}, {}, {}, {}},
      {"zero length outside", {{5, 5, 0}, {5, 5, 0}}, {{5, 5, 0}, {5, 5, 0}, kM}, {}, {}},
      {"zero length in a ball only",
       {{20, 0.5f, 0}, {20, 0.5f, 0}},
       {{20, 0.5f, 0}, {20, 0.5f, 0}, kM},
       {},
       {}},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both scans must meet the same hand-worked values, not merely agree with each other.
    for (bool indexed : {false, true}) {
      const Nibbled n = nibble(s, c.section, indexed);
      expect_points(n.kept, c.kept, 2e-5f);
      expect_points(n.lists.list(1), c.starts, 2e-5f);
      expect_points(n.lists.list(2), c.ends, 2e-5f);
      EXPECT_TRUE(n.lists.list(3).empty() && n.lists.list(4).empty());
    }
  }
}

// Curve segments no longer than sqrt(0.08 R) become their two end points as spheres; two short
// segments in a row enter their shared point twice.
TEST(NibblingGeometry, ShortCurveSegmentsAreSpheres) {
  CurvePieces p;
  p.points = {{0, 0, 0}, {0.01f, 0, 0}, {0.02f, 0, 0}};
  p.windows = {{0, 0.02f, 0, 0}};
  // The residue range is empty here: it starts and stops at 4, one past the last point.
  p.first = {1, 4};
  p.last = {3, 4};
  SweptZone zone;
  interet({-5, -5, 5, 5}, p, 0.08f, 1.0f, zone);
  EXPECT_TRUE(zone.capsules.empty());
  EXPECT_EQ(zone.spheres, (std::vector<std::int32_t>{1, 2, 2, 3}));
  Nibbled n;
  const std::vector<Point3> section{{-3, 0, 0}, {3, 0, 0}};
  // Family 2 sends starts to list 3 and ends to list 4, by 2 (family - 1) + b. The three
  // overlapping balls unite into one gap from -1 to 1.02.
  nibble_section(section, 1, 2, p.points, zone, 1.0f, 1.0f, n.kept, 2, n.lists);
  expect_points(n.kept, {{-3, 0, 0}, {-1, 0, 0}, kM, {1.02f, 0, 0}, {3, 0, 0}, kM}, 2e-5f);
  EXPECT_EQ(n.lists.list(4).size(), 1u);  // Y family ends
  EXPECT_EQ(n.lists.list(3).size(), 1u);
}

TEST(NibblingGeometry, WindowsAndBoxesFilterTheZone) {
  Scene s;
  SweptZone zone;
  // A tile far from the capsule and from the residue point: nothing.
  interet({40, 40, 50, 50}, s.pieces, 0.08f, 1.0f, zone);
  EXPECT_TRUE(zone.capsules.empty() && zone.spheres.empty());
  // The residue point within R of the window edge counts.
  interet({20.5f, -1, 30, 1}, s.pieces, 0.08f, 1.0f, zone);
  // The point at x = 20 lies 0.5 outside the window edge at 20.5, within the radius 1.
  EXPECT_EQ(zone.spheres, (std::vector<std::int32_t>{3}));
}

class NibblingCapacity : public testing::RestloopTest {};

TEST_F(NibblingCapacity, SweptZoneLimits) {
  // 10,002 points one apart make 10,001 segments, each of squared length 1 and so a capsule: one
  // more than the limit of 10,000.
  CurvePieces p;
  for (int k = 0; k <= 10001; ++k) p.points.push_back({static_cast<float>(k), 0, 0});
  p.windows = {{0, 10001, 0, 0}};
  p.first = {1, 10003};
  p.last = {10002, 10003};
  expect_fatal_100(
      [&] {
        SweptZone z;
        interet({-1, -1, 20000, 1}, p, 0.08f, 1.0f, z);
      },
      "procedure interet variable ner");
  // Shrinking the spacing to 0.01 turns every segment into a short one. Each adds both its ends,
  // so the sphere list passes 10,000 about halfway along while no capsule is made.
  for (auto& q : p.points) q.x *= 0.01f;
  p.windows = {{0, 100.01f, 0, 0}};
  expect_fatal_100(
      [&] {
        SweptZone z;
        interet({-1, -1, 20000, 1}, p, 0.08f, 1.0f, z);
      },
      "procedure interet variable nsphere");
}

// ---- Random scenes ------------------------------------------------------------------------

struct RandomScene {
  CurvePieces pieces;
  std::vector<Point3> section;  // runs closed by markers
};

// Builds a random walk cut into curve pieces of 20 points, then loose residue points, then
// straight section runs. The order of the draws is part of the scene: braced initialisers evaluate
// left to right, so a seed repeats its scene with a given standard library, and adding or moving a
// draw changes everything after it.
RandomScene random_scene(std::mt19937& rng, int curve_points, int section_points, float extent) {
  std::uniform_real_distribution<float> pos(0.0f, extent), step(-1.5f, 1.5f), small(-0.1f, 0.1f),
      z(-0.5f, 0.5f);
  RandomScene s;
  Point3 c{pos(rng), pos(rng), z(rng)};
  int in_piece = 0;
  std::int32_t start = 1;
  // Closes the piece made of the last in_piece points and records its window and inclusive 1-based
  // range. The next piece begins at the following point, so the step between two pieces is not a
  // curve segment.
  auto close_piece = [&] {
    // When the point count is a multiple of 20 the last call finds nothing open; going on would
    // record a window whose minimum exceeds its maximum.
    if (in_piece == 0) return;
    WindowRow w{1e30f, -1e30f, 1e30f, -1e30f};
    for (int k = start; k < start + in_piece; ++k) {
      const Point3& q = s.pieces.points[static_cast<std::size_t>(k - 1)];
      w = {std::min(w.xmin, q.x), std::max(w.xmax, q.x), std::min(w.ymin, q.y),
           std::max(w.ymax, q.y)};
    }
    s.pieces.windows.push_back(w);
    s.pieces.first.push_back(start);
    s.pieces.last.push_back(start + in_piece - 1);
    start += in_piece;
    in_piece = 0;
  };
  for (int k = 0; k < curve_points; ++k) {
    // About one step in five is short: each coordinate moves by at most 0.1, a squared length of
    // at most 0.03, below the limit 0.08, so these segments become spheres.
    const bool short_step = rng() % 5 == 0;
    c = {c.x + (short_step ? small(rng) : step(rng)), c.y + (short_step ? small(rng) : step(rng)),
         c.z + small(rng)};
    s.pieces.points.push_back(c);
    if (++in_piece == 20) close_piece();
  }
  close_piece();
  // The residue goes in as the extra final range, its end exclusive: 200 curve points give 10
  // residue points, first 201 and last 211.
  s.pieces.first.push_back(start);
  for (int k = 0; k < curve_points / 20; ++k)
    s.pieces.points.push_back({pos(rng), pos(rng), z(rng)});
  s.pieces.last.push_back(static_cast<std::int32_t>(s.pieces.points.size()) + 1);
  // Sections: runs along x at random y, and runs along y.
  int left = section_points;
  while (left > 0) {
    // Runs have 2 to 13 points, except that the final one may be cut to a single point, which
    // holds no segment.
    const int n = std::min(left, 2 + static_cast<int>(rng() % 12));
    const bool along_x = rng() % 2 == 0;
    const float fixed = pos(rng), from = pos(rng);
    for (int k = 0; k < n; ++k) {
      const float v = from + 0.7f * static_cast<float>(k);
      s.section.push_back(along_x ? Point3{v, fixed, z(rng)} : Point3{fixed, v, z(rng)});
    }
    s.section.push_back(kM);
    left -= n;
  }
  return s;
}

// Projects q on the line through a and b and clamps the parameter to the segment. Equal ends give
// t = 0, the plain distance to a point, which zone_distance uses for spheres.
float dist_point_segment(const Point3& q, const Point3& a, const Point3& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double len2 = dx * dx + dy * dy + dz * dz;
  double t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy + (q.z - a.z) * dz) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y, ez = a.z + t * dz - q.z;
  return static_cast<float>(std::sqrt(ex * ex + ey * ey + ez * ez));
}

// Distance of q to the swept zone as nibbling sees it: capsule segments and sphere points.
float zone_distance(const Point3& q, const CurvePieces& p, const SweptZone& z) {
  // Long segments are taken from the curve pieces, not from the capsule table, so a capsule that
  // interet left out shows up as a wrong distance. This holds only if the tile window took in all
  // the curves.
  float best = 1e30f;
  for (std::size_t w = 0; w < p.first.size() - 1; ++w) {
    for (std::int32_t i = p.first[w]; i < p.last[w]; ++i) {
      const Point3& a = p.points[static_cast<std::size_t>(i - 1)];
      const Point3& b = p.points[static_cast<std::size_t>(i)];
      const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      // Must be the same limit as the one passed to interet; otherwise a segment could count here
      // as a capsule and there as two balls.
      if (dx * dx + dy * dy + dz * dz > 0.08f) best = std::min(best, dist_point_segment(q, a, b));
    }
  }
  for (std::int32_t e : z.spheres) {
    best = std::min(best, dist_point_segment(q, p.points[static_cast<std::size_t>(e - 1)],
                                             p.points[static_cast<std::size_t>(e - 1)]));
  }
  return best;
}

// Runs every run of the section through nibbling, literal or indexed.
Nibbled nibble_all(const RandomScene& s, const SweptZone& zone, bool indexed) {
  Nibbled out;
  SweptZoneIndex index(zone, s.pieces.points, 1.0f);
  std::size_t a = 0;
  for (std::size_t k = 0; k < s.section.size(); ++k) {
    // For a run at positions 0 to 2 with its marker at k = 3, the call gets points 1 to 3 and the
    // next run starts at a = 4.
    if (s.section[k].x < 99998.0f) continue;
    nibble_section(s.section, static_cast<int>(a) + 1, static_cast<int>(k), s.pieces.points, zone,
                   1.0f, 1.0f, out.kept, 1, out.lists, indexed ? &index : nullptr);
    a = k + 1;
  }
  return out;
}

// Compares sample points on each segment with a directly computed distance to the zone,
// independent of the interval arithmetic under test.
TEST(NibblingProperty, KeptPiecesLieOutsideTheZoneAndRemovedPartsInside) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 25; ++trial) {
    const RandomScene s = random_scene(rng, 200, 150, 25.0f);
    SweptZone zone;
    interet({-100, -100, 100, 100}, s.pieces, 0.08f, 1.0f, zone);
    // Every segment on its own, so kept pieces map back to their segment.
    std::size_t a = 0;
    for (std::size_t k = 0; k + 1 < s.section.size(); ++k) {
      const Point3& p = s.section[k];
      const Point3& q = s.section[k + 1];
      if (p.x > 99998.0f || q.x > 99998.0f) continue;
      Nibbled n;
      const std::vector<Point3> seg{p, q};
      nibble_section(seg, 1, 2, s.pieces.points, zone, 1.0f, 1.0f, n.kept, 1, n.lists);
      const Point3 d{q.x - p.x, q.y - p.y, q.z - p.z};
      const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Parameters of the kept pieces.
      std::vector<std::pair<double, double>> kept;
      // Steps over start, end and marker; the condition amounts to m + 1 < size, so both points
      // read exist.
      for (std::size_t m = 0; m + 2 < n.kept.size() + 1; m += 3) {
        // Recovers the segment parameter of a kept point by projecting it on the direction.
        auto t_of = [&](const Point3& r) {
          return len > 0 ? ((r.x - p.x) * d.x + (r.y - p.y) * d.y + (r.z - p.z) * d.z) / (len * len)
                         : 0.0;
        };
        kept.emplace_back(t_of(n.kept[m]), t_of(n.kept[m + 1]));
      }
      for (int sample = 1; sample < 50; ++sample) {
        const double t = sample / 50.0;
        const Point3 r{p.x + static_cast<float>(t) * d.x, p.y + static_cast<float>(t) * d.y,
                       p.z + static_cast<float>(t) * d.z};
        const float dist = zone_distance(r, s.pieces, zone);
        // Within 0.002 of the surface, rounding and root snapping may put a sample on either side.
        // The samples left are farther from it than the 0.001 allowed below, so the checks really
        // decide inside or outside.
        if (std::fabs(dist - 1.0f) < 2e-3f) continue;  // on the boundary
        bool in_kept = false, near_end = false;
        for (const auto& [t0, t1] : kept) {
          if (t >= t0 && t <= t1) in_kept = true;
          // The gap in t is multiplied by the length so that the margin is a distance, the same
          // for long and short segments.
          if (len * std::min(std::fabs(t - t0), std::fabs(t - t1)) < 1e-3) near_end = true;
        }
        if (near_end) continue;
        if (in_kept) {
          EXPECT_GE(dist, 1.0f - 1e-3f) << "trial " << trial << " segment " << k << " t " << t;
        } else {
          EXPECT_LE(dist, 1.0f + 1e-3f) << "trial " << trial << " segment " << k << " t " << t;
        }
      }
      a = k;
    }
    (void)a;
  }
}

// Compares bits, not values, so 0.0 and -0.0 count as different. The empty case is split off
// because data() may then be null, which memcmp does not allow.
bool same_bytes(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Point3)) == 0);
}

TEST(NibblingIndexed, SameBytesAsTheLiteralScanOnRandomTiles) {
  std::mt19937 rng(99);
  // Two empty results also compare equal, so the totals are counted to show that the comparison
  // had something to work on.
  std::size_t boundary_points = 0, kept_points = 0;
  for (int trial = 0; trial < 40; ++trial) {
    // Alternates crowded scenes, where many capsules and balls overlap, with wide ones, where the
    // grid has more cells and leaves more out.
    const float extent = trial % 2 == 0 ? 15.0f : 60.0f;
    const RandomScene s = random_scene(rng, 300, 400, extent);
    SweptZone zone;
    interet({-100, -100, 100, 100}, s.pieces, 0.08f, 1.0f, zone);
    const Nibbled literal = nibble_all(s, zone, false);
    const Nibbled indexed = nibble_all(s, zone, true);
    EXPECT_TRUE(same_bytes(literal.kept, indexed.kept)) << trial;
    for (int l = 1; l <= 4; ++l) {
      EXPECT_TRUE(same_bytes(literal.lists.list(l), indexed.lists.list(l))) << trial << " " << l;
      boundary_points += literal.lists.list(l).size();
    }
    kept_points += literal.kept.size();
  }
  // The scenes cut many segments and keep many.
  EXPECT_GT(boundary_points, 1000u);
  EXPECT_GT(kept_points, 1000u);
}

}  // namespace
}  // namespace kvx::restloop

namespace kvx::restloop {
namespace {

TEST(NibblingOffered, QuadraticVariantsAndJoinedPieces) {
  // Roots 0.0004 and 0.5 on a segment of length 2: 0.0008 < 0.001 snaps to 0.00001.
  const Intervals scaled = solve_segment_quadratic_scaled(1.0, -0.2502, 0.0002, 2.0);
  ASSERT_EQ(scaled.size(), 2u);
  EXPECT_EQ(scaled[0], 0.00001f);
  EXPECT_NEAR(scaled[1], 0.5f, 1e-6f);
  // Both roots lie on a segment end, so c drops from 0 to -0.0001 and the first root moves to
  // about -0.0001, inside the range checked below.
  const Intervals plain = solve_segment_quadratic_retry(1.0, -0.5, 0.0);  // roots 0 and 1
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_GT(plain[0], -0.001f);
  EXPECT_LT(plain[0], 0.0f);  // solved again with c lowered
  Point3 u;
  float length = 0.0f;
  unit_direction({0, 0, 0}, {3, 4, 0}, u, length);
  EXPECT_EQ(length, 5.0f);
  EXPECT_FLOAT_EQ(u.x, 0.6f);

  // [0, 0.5] on a segment that is not the first of its run: no start point is written.
  BoundaryLists lists;
  std::vector<Point3> kept;
  // With i = 1 and k = 2 the bound at 0 is skipped. The bound 0.5 gives x = 1, written as an end
  // and followed by the marker: two points.
  write_joined_pieces({0, 0, 0}, {2, 0, 0}, {0.0f, 0.5f}, kept, 1, 5, 2, 1, lists);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].x, 1.0f);
  EXPECT_EQ(lists.list(2).size(), 1u);
  EXPECT_TRUE(lists.list(1).empty());
  // The first segment of the run writes and stores its start at 0.
  kept.clear();
  // Now i equals k, so start, end and marker are written. Only kept was cleared; the boundary
  // lists carry on from the call before, where list 1 was still empty.
  write_joined_pieces({0, 0, 0}, {2, 0, 0}, {0.0f, 0.5f}, kept, 2, 5, 2, 1, lists);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(lists.list(1).size(), 1u);
}

}  // namespace
}  // namespace kvx::restloop
