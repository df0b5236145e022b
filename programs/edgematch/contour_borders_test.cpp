// Contour mode: the squared distance to a segment, the boxes, the selection of the first-pass
// curves and the nearness test. The indexed scans are checked against the full scans written out
// here from their definition, on seeded random curves and on points placed at the threshold.
#include "programs/edgematch/contour_borders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kvx::edgematch {
namespace {

CurveSet make_curves(const std::vector<std::vector<Point3>>& curves) {
  CurveSet set;
  for (const auto& c : curves) {
    set.points.insert(set.points.end(), c.begin(), c.end());
    set.starts.push_back(static_cast<int>(set.points.size()));
  }
  return set;
}

// ---- The full scans, as defined ---------------------------------------------------------------

std::vector<CurveRange> full_select(const CurveSet& c0, const CurveSet& c1, float dmax) {
  std::vector<CurveRange> selected;
  std::vector<bool> available(static_cast<std::size_t>(c1.count()), true);
  std::vector<Box> boxes;
  for (int k = 0; k < c1.count(); ++k)
    boxes.push_back(curve_box(c1.points, c1.first(k), c1.last(k)));
  for (int j = 0; j < c0.count(); ++j) {
    for (int pi = c0.first(j); pi <= c0.last(j); ++pi) {
      const Point3& p = c0.points[static_cast<std::size_t>(pi)];
      for (int k = 0; k < c1.count(); ++k) {
        if (!available[static_cast<std::size_t>(k)] ||
            !box_holds(boxes[static_cast<std::size_t>(k)], p))
          continue;
        for (int i = c1.first(k); i < c1.last(k); ++i) {
          if (sqdist_to_segment(c1.points[static_cast<std::size_t>(i)],
                                c1.points[static_cast<std::size_t>(i) + 1], p) < dmax) {
            available[static_cast<std::size_t>(k)] = false;
            selected.push_back({c1.first(k), c1.last(k)});
            goto next_curve;
          }
        }
      }
    }
  next_curve:;
  }
  return selected;
}

bool full_near(const std::vector<Point3>& points, const std::vector<CurveRange>& selected,
               const Point3& p, float dmax) {
  for (const CurveRange& s : selected) {
    if (!box_holds(curve_box(points, s.first, s.last), p)) continue;
    for (int i = s.first; i < s.last; ++i) {
      const Point3& a = points[static_cast<std::size_t>(i)];
      const Point3& b = points[static_cast<std::size_t>(i) + 1];
      const Box own{std::min(a.x, b.x) - 0.1f, std::max(a.x, b.x) + 0.1f, std::min(a.y, b.y) - 0.1f,
                    std::max(a.y, b.y) + 0.1f};
      if (box_holds(own, p) && dmax > sqdist_to_segment(a, b, p)) return true;
    }
  }
  return false;
}

bool same_ranges(const std::vector<CurveRange>& a, const std::vector<CurveRange>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first || a[i].last != b[i].last) return false;
  return true;
}

// ---- sqdist_to_segment ------------------------------------------------------------------------

TEST(SqdistToSegment, Cases) {
  struct Case {
    const char* what;
    Point3 a, b, p;
    float expected;
  };
  const Case cases[] = {
      {"foot inside the segment", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1.0f},
      {"beyond b: distance to b", {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, 1.0f},
      {"before a: distance to a", {0, 0, 0}, {2, 0, 0}, {-1, 0, 0}, 1.0f},
      {"z counts: a 3-D distance", {0, 0, 0}, {2, 0, 0}, {1, 0, 2}, 4.0f},
      {"segment of length 0.09: distance to its second end",
       {0, 0, 0},
       {0.09f, 0, 0},
       {0, 1, 0},
       0.09f * 0.09f + 1.0f},
      {"zero-length segment", {1, 1, 1}, {1, 1, 1}, {1, 1, 3}, 4.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(sqdist_to_segment(c.a, c.b, c.p), c.expected) << c.what;
  }
  // A segment of length 0.11 is not short: the foot lies at its middle, 1 away.
  EXPECT_FLOAT_EQ(sqdist_to_segment({0, 0, 0}, {0.11f, 0, 0}, {0.055f, 1, 0}), 1.0f);
}

TEST(CurveBox, WidenedByATenthAndHoldsItsBounds) {
  const std::vector<Point3> pts = {{1, 2, 0}, {3, -1, 0}, {2, 5, 0}};
  const Box b = curve_box(pts, 0, 2);
  EXPECT_FLOAT_EQ(b.xmin, 1.0f - 0.1f);
  EXPECT_FLOAT_EQ(b.xmax, 3.0f + 0.1f);
  EXPECT_FLOAT_EQ(b.ymin, -1.0f - 0.1f);
  EXPECT_FLOAT_EQ(b.ymax, 5.0f + 0.1f);
  EXPECT_TRUE(box_holds(b, {b.xmin, b.ymax, 0}));
  EXPECT_FALSE(box_holds(b, {std::nextafter(b.xmin, -1.0f), 0, 0}));
}

// ---- Selection --------------------------------------------------------------------------------

TEST(SelectCurves, ThresholdIsASquaredDistance) {
  // c1: one segment along y = 0; c0 curves each of one point above its middle.
  const CurveSet c1 = make_curves({{{0, 0, 0}, {4, 0, 0}}});
  EXPECT_EQ(select_curves(make_curves({{{2, 0.09f, 0}}}), c1, 0.01f).size(), 1u);
  EXPECT_EQ(select_curves(make_curves({{{2, 0.11f, 0}}}), c1, 0.01f).size(), 0u);
}

TEST(SelectCurves, PointBeyondTheBoxNeverSelectsWhateverDmax) {
  const CurveSet c1 = make_curves({{{0, 0, 0}, {4, 0, 0}}});
  EXPECT_EQ(select_curves(make_curves({{{4.11f, 0, 0}}}), c1, 1e6f).size(), 0u);
  EXPECT_EQ(select_curves(make_curves({{{2, 0.11f, 0}}}), c1, 1e6f).size(), 0u);
  EXPECT_EQ(select_curves(make_curves({{{4.09f, 0.09f, 0}}}), c1, 1e6f).size(), 1u);
}

TEST(SelectCurves, EachCurveOnceEachStartCurveAtMostOne) {
  // c1 curve 0 lies near both c0 curves; c1 curve 1 near the second one only.
  const CurveSet c1 = make_curves({{{0, 0, 0}, {4, 0, 0}}, {{0, 1, 0}, {4, 1, 0}}});
  const CurveSet c0 = make_curves({{{1, 0.05f, 0}, {1, 0.95f, 0}}, {{3, 0.05f, 0}, {3, 0.95f, 0}}});
  const std::vector<CurveRange> s = select_curves(c0, c1, 0.01f);
  ASSERT_EQ(s.size(), 2u);
  // The first c0 curve takes the first c1 curve in order; the second finds it taken.
  EXPECT_EQ(s[0].first, 0);
  EXPECT_EQ(s[0].last, 1);
  EXPECT_EQ(s[1].first, 2);
  EXPECT_EQ(s[1].last, 3);
  // A c1 curve near two c0 curves and nothing else: selected once.
  const CurveSet lone = make_curves({{{0, 0, 0}, {4, 0, 0}}});
  EXPECT_EQ(select_curves(c0, lone, 0.01f).size(), 1u);
}

TEST(SelectCurves, FirstPointDecidesBeforeCurveOrder) {
  // The first point of the c0 curve is near c1 curve 1 only; its second point near curve 0.
  // The points are scanned first, so curve 1 is selected and the c0 curve is done.
  const CurveSet c1 = make_curves({{{0, 5, 0}, {4, 5, 0}}, {{0, 0, 0}, {4, 0, 0}}});
  const CurveSet c0 = make_curves({{{2, 0.05f, 0}, {2, 5.05f, 0}}});
  const std::vector<CurveRange> s = select_curves(c0, c1, 0.01f);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].first, 2);
}

TEST(SelectCurves, SinglePointCurveHasNoSegment) {
  const CurveSet c1 = make_curves({{{2, 0, 0}}});
  EXPECT_TRUE(select_curves(make_curves({{{2, 0, 0}}}), c1, 1.0f).empty());
}

TEST(SelectCurves, DmaxNotPositiveSelectsNothing) {
  const CurveSet c1 = make_curves({{{0, 0, 0}, {4, 0, 0}}});
  const CurveSet c0 = make_curves({{{2, 0, 0}}});
  for (float dmax : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(select_curves(c0, c1, dmax).empty()) << dmax;
  EXPECT_EQ(select_curves(c0, c1, std::numeric_limits<float>::infinity()).size(), 1u);
}

// ---- Nearness ---------------------------------------------------------------------------------

TEST(NearContours, Cases) {
  const std::vector<Point3> pts = {{0, 0, 0}, {4, 0, 0}, {4, 0.05f, 0}};
  const std::vector<CurveRange> selected = {{0, 2}};
  const NearContours near(pts, selected);
  struct Case {
    const char* what;
    Point3 p;
    float dmax;
    bool near;
  };
  const Case cases[] = {
      {"0.09 above a segment, dmax 0.01", {2, 0.09f, 0}, 0.01f, true},
      {"0.11 above a segment, dmax 0.01", {2, 0.11f, 0}, 0.01f, false},
      {"beyond the x extent by more than 0.1", {4.11f, 0, 0}, 1e6f, false},
      {"below the y extent by more than 0.1", {2, -0.11f, 0}, 1e6f, false},
      {"outside every segment box but inside the curve box", {2, 0.14f, 0}, 1e6f, false},
      {"z counts", {2, 0, 0.2f}, 0.01f, false},
      {"short segment: the distance to its second end", {4.0f, 0.1f, 0}, 0.0026f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(near.test_near_contour(c.p, c.dmax), c.near) << c.what;
}

TEST(NearContours, NothingSelectedNothingNear) {
  const std::vector<Point3> pts = {{0, 0, 0}, {4, 0, 0}};
  const NearContours near(pts, {});
  EXPECT_FALSE(near.test_near_contour({1, 0, 0}, 1.0f));
}

TEST(SelectionBox, HoldsEveryPointBelowTheThreshold) {
  // Points at the threshold across segments and straight out from their ends along the axes,
  // where the box is tightest, at small and large coordinates.
  std::mt19937 rng(5);
  const Box whole{-1e9f, 1e9f, -1e9f, 1e9f};
  int below = 0;
  for (float origin : {0.0f, 10000.0f, -300000.0f}) {
    for (float dmax : {1e-6f, 0.0001f, 0.01f, 2.0f}) {
      std::uniform_real_distribution<float> at(origin, origin + 20.0f), step(-0.5f, 0.5f);
      const float r = std::sqrt(dmax);
      for (int n = 0; n < 2000; ++n) {
        const Point3 a{at(rng), at(rng), step(rng)};
        const Point3 b = n % 3 == 0 ? Point3{a.x + step(rng), a.y, a.z}
                                    : Point3{a.x + step(rng), a.y + step(rng), a.z + step(rng)};
        const GridBox box = selection_box(a, b, dmax, whole);
        for (float f : {0.99999f, 0.999999f, 1.0f, 1.000001f}) {
          const Point3 probes[] = {{b.x + r * f, b.y, b.z}, {b.x - r * f, b.y, b.z},
                                   {b.x, b.y + r * f, b.z}, {b.x, b.y - r * f, b.z},
                                   {a.x + r * f, a.y, a.z}, {a.x, a.y - r * f, a.z}};
          for (const Point3& p : probes) {
            if (!(sqdist_to_segment(a, b, p) < dmax)) continue;
            ++below;
            ASSERT_TRUE(box.xmin <= p.x && p.x <= box.xmax && box.ymin <= p.y && p.y <= box.ymax)
                << "segment (" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << "), p ("
                << p.x << ", " << p.y << "), dmax " << dmax;
          }
        }
      }
    }
  }
  EXPECT_GT(below, 1000);
}

// ---- The indexed scans give the full scans' answers -------------------------------------------

// Random walks of about `points` points in a 20 x 20 square shifted by `origin`.
CurveSet random_curves(std::mt19937& rng, int curves, int points, float origin) {
  std::uniform_real_distribution<float> start(0.0f, 20.0f), step(-0.4f, 0.4f), z(-0.05f, 0.05f);
  std::uniform_int_distribution<int> length(1, points);
  std::vector<std::vector<Point3>> all;
  for (int c = 0; c < curves; ++c) {
    std::vector<Point3> curve;
    Point3 p{origin + start(rng), origin + start(rng), z(rng)};
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
      curve.push_back(p);
      // Now and then a repeated point or a very short step (a short segment).
      const int kind = static_cast<int>(rng() % 10);
      const float scale = kind == 0 ? 0.0f : kind == 1 ? 0.1f : 1.0f;
      p = {p.x + scale * step(rng), p.y + scale * step(rng), z(rng)};
    }
    all.push_back(curve);
  }
  return make_curves(all);
}

// Points placed at the squared distance dmax from segments of c1, just inside and just outside.
void add_threshold_points(std::mt19937& rng, const CurveSet& c1, float dmax, CurveSet& c0) {
  const float r = std::sqrt(dmax);
  std::vector<std::vector<Point3>> extra;
  for (int n = 0; n < 200 && c1.points.size() > 1; ++n) {
    const std::size_t i = rng() % (c1.points.size() - 1);
    const Point3 a = c1.points[i], b = c1.points[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0f) continue;
    const float u = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    for (float f : {0.999999f, 1.0f, 1.000001f}) {
      // Across the segment, and straight out from its end along the axes, where the candidate
      // boxes are tightest.
      extra.push_back({{a.x + u * dx - dy / len * r * f, a.y + u * dy + dx / len * r * f,
                        a.z + u * (b.z - a.z)}});
      extra.push_back({{b.x + r * f, b.y, b.z}, {b.x - r * f, b.y, b.z}});
      extra.push_back({{b.x, b.y + r * f, b.z}, {b.x, b.y - r * f, b.z}});
    }
  }
  for (const auto& e : extra) {
    c0.points.insert(c0.points.end(), e.begin(), e.end());
    c0.starts.push_back(static_cast<int>(c0.points.size()));
  }
}

TEST(IndexedScans, AgreeWithTheFullScans) {
  std::mt19937 rng(20240613);
  const float dmaxes[] = {0.0001f, 0.01f, 0.09f, 1.0f, 30.0f, 1e6f};
  for (float origin : {0.0f, 10000.0f, -2500.5f}) {
    for (float dmax : dmaxes) {
      const CurveSet c1 = random_curves(rng, 60, 40, origin);
      CurveSet c0 = random_curves(rng, 40, 40, origin);
      add_threshold_points(rng, c1, dmax, c0);
      const std::vector<CurveRange> expected = full_select(c0, c1, dmax);
      const std::vector<CurveRange> got = select_curves(c0, c1, dmax);
      ASSERT_TRUE(same_ranges(got, expected))
          << "origin " << origin << " dmax " << dmax << ": " << got.size() << " selected, "
          << expected.size() << " expected";

      const NearContours near(c1.points, got);
      int near_count = 0;
      for (const Point3& p : c0.points) {
        const bool want = full_near(c1.points, got, p, dmax);
        ASSERT_EQ(near.test_near_contour(p, dmax), want)
            << "origin " << origin << " dmax " << dmax << " p " << p.x << " " << p.y << " " << p.z;
        near_count += want ? 1 : 0;
      }
      // The cases are not empty ones.
      if (dmax >= 0.01f) {
        EXPECT_GT(near_count, 0) << dmax;
      }
    }
  }
}

TEST(IndexedScans, ThresholdPointsOneByOne) {
  // Each point at the threshold as a start curve of its own, so that no earlier point has taken
  // its curve: the selection's candidate boxes must hold every point that the scan selects by.
  // dmax is kept below the curve boxes' widening, which would otherwise hide the threshold.
  std::mt19937 rng(99);
  for (float origin : {0.0f, 10000.0f}) {
    for (float dmax : {0.0001f, 0.0025f, 0.0081f}) {
      const CurveSet c1 = random_curves(rng, 30, 30, origin);
      CurveSet probes;
      add_threshold_points(rng, c1, dmax, probes);
      int selecting = 0;
      for (const Point3& p : probes.points) {
        const CurveSet one = make_curves({{p}});
        const std::vector<CurveRange> expected = full_select(one, c1, dmax);
        ASSERT_TRUE(same_ranges(select_curves(one, c1, dmax), expected))
            << "origin " << origin << " dmax " << dmax << " p " << p.x << " " << p.y;
        selecting += expected.empty() ? 0 : 1;
      }
      EXPECT_GT(selecting, 0);
      EXPECT_LT(selecting, static_cast<int>(probes.points.size()));
    }
  }
}

TEST(IndexedScans, NonFiniteCoordinatesAgreeWithTheFullScans) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const CurveSet c1 = make_curves({{{0, 0, 0}, {nan, 1, 0}, {2, 0, 0}, {4, 0, 0}},
                                   {{inf, 0, 0}, {3, 0, 0}, {3, 2, 0}},
                                   {{0, 3, nan}, {4, 3, 0}}});
  const CurveSet c0 = make_curves(
      {{{3, 0.05f, 0}}, {{nan, 0, 0}, {inf, 0, 0}, {3, 1, 0}}, {{2, 3, 0}}, {{-inf, 0, 0}}});
  for (float dmax : {0.01f, 1.0f, inf}) {
    const std::vector<CurveRange> expected = full_select(c0, c1, dmax);
    const std::vector<CurveRange> got = select_curves(c0, c1, dmax);
    EXPECT_TRUE(same_ranges(got, expected)) << dmax;
    const NearContours near(c1.points, got);
    for (const Point3& p : c0.points) {
      EXPECT_EQ(near.test_near_contour(p, dmax), full_near(c1.points, got, p, dmax)) << dmax;
    }
  }
}

// Curves whose points lie on a lattice of 0.25 (exact in binary), among them vertical and
// horizontal lines, single points, curves of one repeated point, curves of very short steps, and
// points with a coordinate that is infinite or not a number; all of it shifted by `origin`.
CurveSet lattice_curves(std::mt19937& rng, int curves, float origin) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::uniform_int_distribution<int> lattice(-40, 40), step(-4, 4), length(1, 12), kind(0, 9);
  auto at = [&] { return origin + 0.25f * static_cast<float>(lattice(rng)); };
  std::vector<std::vector<Point3>> all;
  for (int c = 0; c < curves; ++c) {
    std::vector<Point3> curve;
    Point3 p{at(), at(), 0.25f * static_cast<float>(step(rng))};
    const int shape = kind(rng);
    const int n = shape == 3 ? 1 : length(rng);
    for (int i = 0; i < n; ++i) {
      curve.push_back(p);
      const float dx = 0.25f * static_cast<float>(step(rng));
      const float dy = 0.25f * static_cast<float>(step(rng));
      switch (shape) {
        case 1:  // a vertical line
          p.y += dy;
          break;
        case 2:  // a horizontal line
          p.x += dx;
          break;
        case 4:  // one point repeated
          break;
        case 5:  // steps of 0.05: short segments
          p.x += 0.2f * dx;
          p.y += 0.2f * dy;
          break;
        default:
          p.x += dx;
          p.y += dy;
          break;
      }
    }
    if (shape == 6) curve[rng() % curve.size()].y = rng() % 2 == 0 ? nan : -inf;
    if (shape == 7) curve[rng() % curve.size()].x = rng() % 2 == 0 ? inf : nan;
    all.push_back(curve);
  }
  return make_curves(all);
}

// Probe points for c1: its points and lattice neighbours 0.25 away (ties with dmax 0.0625), the
// corners of every curve box and of every segment box, exactly and one float step inside and
// outside, and lattice points at random; grouped at random into c0 curves of one to five points.
CurveSet probes_for(std::mt19937& rng, const CurveSet& c1, float origin) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Point3> probes;
  auto corners = [&](const Box& b, float z) {
    for (const float x : {b.xmin, b.xmax})
      for (const float y : {b.ymin, b.ymax})
        for (const float towards : {-inf, inf}) {
          probes.push_back({x, y, z});
          probes.push_back({std::nextafter(x, towards), y, z});
          probes.push_back({x, std::nextafter(y, towards), z});
        }
  };
  for (int k = 0; k < c1.count(); ++k) {
    corners(curve_box(c1.points, c1.first(k), c1.last(k)), 0.0f);
    for (int i = c1.first(k); i <= c1.last(k); ++i) {
      const Point3& a = c1.points[static_cast<std::size_t>(i)];
      probes.push_back(a);
      probes.push_back({a.x + 0.25f, a.y, a.z});
      probes.push_back({a.x, a.y - 0.25f, a.z});
      probes.push_back({a.x, a.y, a.z + 0.25f});
      if (i < c1.last(k)) {
        const Point3& b = c1.points[static_cast<std::size_t>(i) + 1];
        corners({std::min(a.x, b.x) - 0.1f, std::max(a.x, b.x) + 0.1f, std::min(a.y, b.y) - 0.1f,
                 std::max(a.y, b.y) + 0.1f},
                b.z);
      }
    }
  }
  std::uniform_int_distribution<int> lattice(-44, 44);
  for (int i = 0; i < 300; ++i)
    probes.push_back({origin + 0.25f * static_cast<float>(lattice(rng)),
                      origin + 0.25f * static_cast<float>(lattice(rng)), 0.0f});
  std::shuffle(probes.begin(), probes.end(), rng);
  std::vector<std::vector<Point3>> curves;
  for (std::size_t i = 0; i < probes.size();) {
    const std::size_t n = std::min<std::size_t>(1 + rng() % 5, probes.size() - i);
    curves.emplace_back(probes.begin() + static_cast<std::ptrdiff_t>(i),
                        probes.begin() + static_cast<std::ptrdiff_t>(i + n));
    i += n;
  }
  return make_curves(curves);
}

TEST(IndexedScans, LatticeDegenerateAndExtremeCurvesAgreeWithTheFullScans) {
  // Points exactly on the curve and segment box bounds, degenerate boxes (lines, points),
  // coordinates that are not finite, squared distances that tie with dmax, and origins where y
  // lies above the box start value 99999 or the widening by 0.1 is lost to rounding.
  std::mt19937 rng(8101);
  const float inf = std::numeric_limits<float>::infinity();
  int selections = 0, near_points = 0, far_points = 0;
  for (const float origin : {0.0f, 99999.0f, 250000.0f, 1e7f, -1e30f, 3e38f}) {
    for (const float dmax : {1e-6f, 0.0625f, 0.25f, 1.0f, 1e6f, inf}) {
      SCOPED_TRACE(testing::Message() << "origin " << origin << " dmax " << dmax);
      const CurveSet c1 = lattice_curves(rng, 40, origin);
      const CurveSet c0 = probes_for(rng, c1, origin);
      const std::vector<CurveRange> expected = full_select(c0, c1, dmax);
      const std::vector<CurveRange> got = select_curves(c0, c1, dmax);
      ASSERT_TRUE(same_ranges(got, expected))
          << got.size() << " selected, " << expected.size() << " expected";
      selections += static_cast<int>(got.size());
      // The nearness test over the curves selected, and over every curve of c1.
      std::vector<CurveRange> every;
      for (int k = 0; k < c1.count(); ++k) every.push_back({c1.first(k), c1.last(k)});
      for (const std::vector<CurveRange>* selected :
           {&got, static_cast<const std::vector<CurveRange>*>(&every)}) {
        const NearContours near(c1.points, *selected);
        for (const Point3& p : c0.points) {
          ASSERT_EQ(near.test_near_contour(p, dmax), full_near(c1.points, *selected, p, dmax))
              << "p " << p.x << " " << p.y << " " << p.z << " over " << selected->size()
              << " curves";
          (near.test_near_contour(p, dmax) ? near_points : far_points) += 1;
        }
      }
    }
  }
  // The cases are not all of one kind.
  EXPECT_GT(selections, 100);
  EXPECT_GT(near_points, 1000);
  EXPECT_GT(far_points, 1000);
}

}  // namespace
}  // namespace kvx::edgematch
