// Correspondence between sub-levels: the box overlap of normal mode, the point-to-segment test of
// curve mode (with and without the XY projection, and far points at large radii), descendant and
// ascendant order, the capacity of the descendant list, and the fast pairing against the literal
// one on random levels.
#include "programs/zlevsort/correspondence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"

namespace kvx::zlevsort {
namespace {

using testing::TableBuilder;
using Contour = TableBuilder::Contour;

CorrespondOptions curve_options(float r, bool proj3d) {
  CorrespondOptions o;
  o.curve_mode = true;
  o.d = 1.2f * r;
  o.d2 = o.d * o.d;
  o.proj3d = proj3d;
  return o;
}

std::string show(const Correspondence& c) {
  std::string s = "des:";
  for (int v : c.des_ind) s += " " + std::to_string(v);
  s += " ranges:";
  for (const ListRange& r : c.descendants)
    s += " (" + std::to_string(r.first) + "," + std::to_string(r.last) + ")";
  s += " asc:";
  for (int v : c.ascendant_list) s += " " + std::to_string(v);
  for (const ListRange& r : c.ascendants)
    s += " (" + std::to_string(r.first) + "," + std::to_string(r.last) + ")";
  return s;
}

// Two sub-levels of one contour each: whether the second continues the first.
struct PairCase {
  const char* what;
  Contour upper, lower;
  float margin;
  CorrespondOptions options;
  bool expected;
};

TEST(Correspondence, PairsOfContours) {
  const CorrespondOptions normal{};
  const std::vector<PairCase> cases = {
      {"rows that only touch correspond",
       {{0, 0, 0}, {10, 0, 0}},
       {{10, 0, 0}, {20, 5, 0}},
       0.0f,
       normal,
       true},
      {"rows apart by a hair do not",
       {{0, 0, 0}, {10, 0, 0}},
       {{10.001f, 0, 0}, {20, 5, 0}},
       0.0f,
       normal,
       false},
      // The outer square's row holds the inner square although every point is far from it.
      {"concentric squares correspond in normal mode",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}},
       {{40, 40, 0}, {60, 40, 0}, {60, 60, 0}, {40, 60, 0}, {40, 40, 0}},
       0.5f,
       normal,
       true},
      {"concentric squares are not near in curve mode",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}},
       {{40, 40, 0}, {60, 40, 0}, {60, 60, 0}, {40, 60, 0}, {40, 40, 0}},
       1.2f,
       curve_options(1, false),
       false},
      // r = 1: d^2 = 1.44. A point 0.5 beside and 0.5 above: 0.25 in XY, 0.5 in 3-D.
      {"half r beside and above, XY",
       {{0, 0, 0}, {10, 0, 0}},
       {{5, 0.5f, 0.5f}},
       1.2f,
       curve_options(1, true),
       true},
      {"half r beside and above, 3-D",
       {{0, 0, 0}, {10, 0, 0}},
       {{5, 0.5f, 0.5f}},
       1.2f,
       curve_options(1, false),
       true},
      // 1.2 above and 0.5 beside: 0.25 in XY, 1.69 in 3-D.
      {"high above is near only in XY",
       {{0, 0, 0}, {10, 0, 0}},
       {{5, 0.5f, 1.2f}},
       1.2f,
       curve_options(1, true),
       true},
      {"high above is far in 3-D",
       {{0, 0, 0}, {10, 0, 0}},
       {{5, 0.5f, 1.2f}},
       1.2f,
       curve_options(1, false),
       false},
      // A point inside the row of an L but outside the widened box of both its segments, 90 from
      // each: never near, whatever the radius (d^2 = 576 and 1296 about the old 999).
      {"far point in the row, r = 20",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}},
       {{10, 90, 0}},
       24.0f,
       curve_options(20, false),
       false},
      {"far point in the row, r = 30",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}},
       {{10, 90, 0}},
       36.0f,
       curve_options(30, false),
       false},
      {"point in a segment box at r = 30",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}},
       {{10, 30, 0}},
       36.0f,
       curve_options(30, false),
       true},
  };
  for (const PairCase& k : cases) {
    TableBuilder b;
    b.sublevel({k.upper}, k.margin);
    b.sublevel({k.lower}, k.margin);
    for (PairMethod m : {PairMethod::literal, PairMethod::fast}) {
      const Correspondence c = correspondance(b.tables(), 2, k.options, m);
      EXPECT_EQ(c.des_ind.size(), k.expected ? 1u : 0u) << k.what << " " << show(c);
      EXPECT_EQ(contours_correspond(b.tables(), 1, 2, k.options), k.expected) << k.what;
    }
  }
}

TEST(Correspondence, FarPointOutsideEverySegmentBoxIsNoCandidateAtAnyRadius) {
  TableBuilder b;
  b.sublevel({{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}}, 36.0f);
  const Point3 far{10, 90, 0};
  for (float d : {24.0f, 36.0f, 60.0f}) {
    EXPECT_EQ(dist_point_segment_in_window(far, 1, b.tables(), d, false), kNoCandidate);
    EXPECT_EQ(dist_point_segment_in_window(far, 2, b.tables(), d, true), kNoCandidate);
  }
  // On the box bound it is a candidate: (10, 36) is 36 from the first segment.
  EXPECT_EQ(dist_point_segment_in_window({10, 36, 0}, 1, b.tables(), 36.0f, false), 1296.0f);
}

TEST(Correspondence, OneSublevelGivesNoEntryAndNoTrace) {
  TableBuilder b;
  b.sublevel({{{0, 0, 0}}, {{1, 1, 0}}}, 1.0f);
  CorrespondOptions o;
  o.debug = true;
  ::testing::internal::CaptureStdout();
  Correspondence c = correspondance(b.tables(), 1, o);
  build_ascendants(b.tables(), 1, c, true);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(c.des_ind.empty());
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(c.descendants_of(k), ListRange{});
    EXPECT_EQ(c.ascendants_of(k), ListRange{});
  }
  EXPECT_EQ(console.find("NIV"), std::string::npos) << console;
}

TEST(Correspondence, ThreeDescendantsInContourOrderWithTheirAscendant) {
  TableBuilder b;
  // Sub-level 1: a far contour, then the parent; sub-level 2: three children under the parent,
  // one elsewhere.
  b.sublevel({{{500, 500, 0}}, {{0, 0, 0}, {30, 0, 0}}}, 1.0f);
  b.sublevel({{{25, 0, 0}}, {{5, 0, 0}}, {{300, 0, 0}}, {{15, 0, 0}}}, 1.0f);
  for (PairMethod m : {PairMethod::literal, PairMethod::fast}) {
    CorrespondOptions o;
    o.debug = true;
    ::testing::internal::CaptureStdout();
    Correspondence c = correspondance(b.tables(), 2, o, m);
    build_ascendants(b.tables(), 2, c, true, m);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.des_ind, (std::vector<int>{3, 4, 6})) << show(c);
    EXPECT_EQ(c.descendants_of(1), ListRange{});
    EXPECT_EQ(c.descendants_of(2), (ListRange{1, 3}));
    for (int j : {3, 4, 6}) {
      ASSERT_EQ(c.ascendants_of(j).count(), 1) << j;
      EXPECT_EQ(c.ascendant(c.ascendants_of(j).first), 2) << j;
    }
    EXPECT_EQ(c.ascendants_of(5), ListRange{});
    EXPECT_NE(console.find("correspondance"), std::string::npos) << console;
    EXPECT_NE(console.find("--->"), std::string::npos) << console;
    EXPECT_NE(console.find("ascendant"), std::string::npos) << console;
    EXPECT_NE(console.find("NIV: "), std::string::npos) << console;
  }
}

class CorrespondenceCapacity : public testing::ZlevsortTest {};

TEST_F(CorrespondenceCapacity, HundredThousandFitAndTheNextIsFatal) {
  // 250 contours over 400, all at one point: exactly 100000 entries.
  TableBuilder b;
  const std::vector<Contour> upper(250, Contour{{0, 0, 0}});
  const std::vector<Contour> lower(400, Contour{{0, 0, 0}});
  b.sublevel(upper, 1.0f);
  b.sublevel(lower, 1.0f);
  b.sublevel({{{0, 0, 0}}}, 1.0f);
  const Correspondence c = correspondance(b.tables(), 2, {});
  EXPECT_EQ(c.des_ind.size(), 100000u);
  EXPECT_EXIT(correspondance(b.tables(), 3, {}), ::testing::ExitedWithCode(0), "");
  const std::string log = read("kvxerror.prg");
  EXPECT_NE(log.find(" Error number   11 : procedure correspondance variable     des_ind\r\n"),
            std::string::npos)
      << log;
}

// ---- Fast pairing against the literal one ------------------------------------------------------

// Random polylines of 1 to 250 points (windows of 100 with the shared point), crowded so that
// many rows overlap, and squares on a grid giving many equal boxes.
LevelTables random_level(std::mt19937& rng, int sublevels, int per_level, float margin) {
  std::uniform_real_distribution<float> pos(0.0f, 60.0f), step(-1.5f, 1.5f), zs(-1.0f, 1.0f);
  std::uniform_int_distribution<int> len(1, 250), kind(0, 4), cell(0, 5);
  TableBuilder b;
  for (int g = 0; g < sublevels; ++g) {
    std::vector<Contour> cs;
    const int n = std::uniform_int_distribution<int>(0, per_level)(rng);
    for (int i = 0; i < n; ++i) {
      Contour c;
      if (kind(rng) == 0) {
        const float x = 10.0f * cell(rng), y = 10.0f * cell(rng);
        c = {{x, y, 0}, {x + 10, y, 0}, {x + 10, y + 10, 0}, {x, y + 10, 0}, {x, y, 0}};
      } else {
        Point3 p{pos(rng), pos(rng), zs(rng)};
        for (int k = len(rng); k > 0; --k) {
          c.push_back(p);
          p = {p.x + step(rng), p.y + step(rng), p.z + 0.1f * zs(rng)};
        }
      }
      cs.push_back(c);
    }
    b.sublevel(cs, margin);
  }
  return b.tables();
}

TEST(Correspondence, FastPairingEqualsLiteralOnRandomLevels) {
  std::mt19937 rng(20261226);
  std::size_t entries[2] = {0, 0};  // normal, curve mode: the levels must give real work
  for (int round = 0; round < 60; ++round) {
    const float r = std::uniform_real_distribution<float>(0.2f, 4.0f)(rng);
    const bool curve = round % 2 == 1;
    // Every seventh level with a negative radius: rows inverted by their margin.
    const float margin = round % 7 == 3 ? -0.6f : curve ? 1.2f * r : r + 0.01f;
    const LevelTables t = random_level(rng, 4, 12, margin);
    CorrespondOptions o = curve ? curve_options(r, round % 4 == 1) : CorrespondOptions{};
    const int S = t.sublevel_count() - (round % 3 == 0 ? 1 : 0);
    Correspondence lit = correspondance(t, S, o, PairMethod::literal);
    Correspondence fast = correspondance(t, S, o, PairMethod::fast);
    build_ascendants(t, S, lit, false, PairMethod::literal);
    build_ascendants(t, S, fast, false, PairMethod::fast);
    ASSERT_EQ(show(fast), show(lit)) << "round " << round;
    entries[curve ? 1 : 0] += lit.des_ind.size();
  }
  EXPECT_GT(entries[0], 200u);
  EXPECT_GT(entries[1], 50u);
}

TEST(Correspondence, RowsWithBoundsThatAreNotNumbersPairAsInTheLiteralTest) {
  TableBuilder b;
  b.sublevel({{{0, 0, 0}, {5, 0, 0}}, {{50, 50, 0}}}, 1.0f);
  b.sublevel({{{3, 0, 0}}, {{80, 80, 0}}}, 1.0f);
  LevelTables t = b.tables();
  // Contour 2's row loses its minima: no comparison with them says "apart", so it meets
  // contour 3 (maxima above 3's minima) but not contour 4 (minima 79 above its maxima 51).
  t.rows[1].xmin = std::nanf("");
  t.rows[1].ymin = std::nanf("");
  const Correspondence lit = correspondance(t, 2, {}, PairMethod::literal);
  const Correspondence fast = correspondance(t, 2, {}, PairMethod::fast);
  EXPECT_EQ(show(fast), show(lit));
  EXPECT_EQ(lit.des_ind, (std::vector<int>{3, 3})) << show(lit);
  // A row reaching infinity meets every row on its side.
  t.rows[1].xmin = -std::numeric_limits<float>::infinity();
  t.rows[2].xmax = std::numeric_limits<float>::infinity();
  EXPECT_EQ(show(correspondance(t, 2, {}, PairMethod::fast)),
            show(correspondance(t, 2, {}, PairMethod::literal)));
}

TEST(ListBranches, FirstSublevelAndContoursNoOneContinues) {
  TableBuilder b;
  b.sublevel({{{0, 0, 0}}}, 1.0f);
  b.sublevel({{{0, 0, 0}}, {{50, 0, 0}}}, 1.0f);
  const Correspondence c = correspondance(b.tables(), 2, {});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(list_branches(b.tables(), 2, c), (std::vector<int>{1, 3}));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("branche: "), std::string::npos) << console;
}

}  // namespace
}  // namespace kvx::zlevsort
