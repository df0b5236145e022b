// Chains and regions: one-to-one chains, splits in nearest-centroid order, unlinked splits,
// merges, curve mode, the region walk of a split/merge level, the link distance at its bound,
// the debug files, and the fast methods against the literal ones with the regions checked as
// the connected components of the branch graph.
#include "programs/zlevsort/chains_regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"

namespace kvx::zlevsort {
namespace {

using testing::tab_line;
using testing::TableBuilder;
using testing::word;
using Contour = TableBuilder::Contour;

std::string lists(const ItemLists& l) {
  std::string s;
  for (int t = 1; t <= l.count(); ++t) {
    s += "[";
    for (int v : l.of(t)) s += (s.back() == '[' ? "" : " ") + std::to_string(v);
    s += "]";
  }
  return s;
}

struct Built {
  Correspondence corr;
  Chains chains;
  Regions regions;
};

// Correspondence (normal mode, the rows as built), chains and regions of sub-levels 1..S.
Built build(const LevelTables& t, int S, const LinkOptions& link,
            PairMethod method = PairMethod::fast) {
  Built b;
  CorrespondOptions o;
  o.curve_mode = link.curve_mode;
  o.d = 2.0f;
  o.d2 = 4.0f;
  b.corr = correspondance(t, S, o, method);
  build_ascendants(t, S, b.corr, false, method);
  b.chains = build_chains(t, S, b.corr, link, method);
  b.regions = build_regions(b.chains, method);
  return b;
}

LinkOptions normal_link(float r) { return {false, 10.f * r * r}; }

struct LevelCase {
  const char* what;
  std::vector<std::vector<Contour>> sublevels;
  LinkOptions link;
  const char* members;
  const char* branches;
  const char* regions;
};

Contour seg(float x0, float y0, float x1, float y1, float z = 0.0f) {
  return {{x0, y0, z}, {x1, y1, z}};
}

TEST(ChainsRegions, EdgeCasesOfOneLevel) {
  const std::vector<LevelCase> cases = {
      {"one to one: one chain of two members, one region",
       {{seg(0, 0, 10, 0)}, {seg(0, 0.5f, 10, 0.5f)}},
       normal_link(1),
       "[1 2]",
       "[]",
       "[1]"},
      // Centroids on a line in the order B, A, C (x = 0, 10, 13): after A the nearest is C.
      {"split into three: A first, then the nearest centroid to the last appended",
       {{seg(-5, 0, 20, 0)}, {seg(9, 1, 11, 1), seg(-1, 1, 1, 1), seg(12, 1, 14, 1)}},
       normal_link(1),
       "[1][2][3][4]",
       "[2 4 3][][][]",
       "[1 3 4 2]"},
      // The descendants lie 5 above the parent (squared 25 against 10): no link.
      {"unlinked split: each descendant a chain and a region of its own",
       {{seg(-5, 0, 20, 0)}, {seg(0, 0, 2, 0, 5), seg(10, 0, 12, 0, 5)}},
       normal_link(1),
       "[1][2][3]",
       "[][][]",
       "[1][2][3]"},
      {"merge: both chains record the merged contour, one region",
       {{seg(0, 0, 4, 0), seg(6, 0, 10, 0)}, {seg(0, 0.5f, 10, 0.5f)}},
       normal_link(1),
       "[1][2][3]",
       "[3][3][]",
       "[1 2 3]"},
      {"unlinked merge: three regions",
       {{seg(0, 0, 4, 0), seg(6, 0, 10, 0)}, {seg(0, 0.5f, 10, 0.5f, 8)}},
       normal_link(1),
       "[1][2][3]",
       "[][][]",
       "[1][2][3]"},
      // A single point has no segment, so normal mode would never link it.
      {"curve mode records every split and merge",
       {{seg(0, 0, 4, 0), seg(6, 0, 10, 0)}, {{{5, 0.5f, 0}}}},
       {true, 0.0f},
       "[1][2][3]",
       "[3][3][]",
       "[1 2 3]"},
      // Sub-level 1: a, d; sub-level 2: y, x. a continues into y and x, d into y.
      {"split and merge: the walk climbs from y to d before it reaches y",
       {{seg(0, 0, 10, 0), seg(30, 0, 40, 0)}, {seg(5, 1, 35, 1), seg(0, -1.5f, 3, -1.5f)}},
       normal_link(10),
       "[1][2][3][4]",
       "[3 4][3][][]",
       "[1 4 2 3]"},
      {"three sub-levels one to one, then a contour of its own",
       {{seg(0, 0, 10, 0)}, {seg(0, 0.5f, 10, 0.5f)}, {seg(0, 0.7f, 10, 0.7f), seg(50, 0, 60, 0)}},
       normal_link(1),
       "[1 2 3][4]",
       "[][]",
       "[1][2]"},
  };
  for (const LevelCase& k : cases) {
    TableBuilder b;
    for (const auto& s : k.sublevels) b.sublevel(s, 1.0f);
    const int S = b.tables().sublevel_count();
    for (PairMethod m : {PairMethod::literal, PairMethod::fast}) {
      const Built r = build(b.tables(), S, k.link, m);
      EXPECT_EQ(lists(r.chains.members), k.members) << k.what;
      EXPECT_EQ(lists(r.chains.branches), k.branches) << k.what;
      EXPECT_EQ(lists(r.regions), k.regions) << k.what;
    }
  }
}

TEST(ChainsRegions, LinkOnlyBelowTenRSquared) {
  // The end (5, 3, z) of j lies above the middle of c's segment: squared 3-D distance 9 + z^2,
  // exactly 10 at z = 1 (9 in XY alone). Radii around 1 put 10 r^2 just below and above it.
  struct Case {
    float r, z;
    bool linked;
  };
  const float one_up = std::nextafter(1.0f, 2.0f), one_down = std::nextafter(1.0f, 0.0f);
  for (const Case& k :
       {Case{1.0f, 1.0f, false}, Case{one_up, 1.0f, true}, Case{one_down, 1.0f, false},
        Case{1.0f, 0.9f, true}, Case{one_down, 0.0f, true}}) {
    const LinkOptions link = normal_link(k.r);
    TableBuilder b;
    b.sublevel({seg(0, 0, 10, 0)}, 1.0f);
    b.sublevel({{{5, 3, k.z}, {5, 100, k.z}}}, 1.0f);
    for (PairMethod m : {PairMethod::literal, PairMethod::fast})
      EXPECT_EQ(contours_linked(b.tables(), 1, 2, link, m), k.linked)
          << "r " << k.r << " z " << k.z << " 10r2 " << link.link_sq;
  }
  EXPECT_GT(normal_link(one_up).link_sq, 10.0f);
  EXPECT_LT(normal_link(one_down).link_sq, 10.0f);
}

TEST(ChainsRegions, CentroidsCountSharedPointsTwice) {
  // A contour of 101 points at x = 0..100 (windows 1..100 and 100..101, point 100 at x = 99
  // shared): centroid x = (5050 + 99) / 102 = 50.48, against 50 counting each point once. Of
  // contour 2 at x = 50.3 and contour 3 at 50.62, the shared point makes contour 3 the nearer.
  Contour wide;
  for (int i = 0; i <= 100; ++i) wide.push_back({float(i), 0, 0});
  TableBuilder b;
  b.sublevel({wide, {{50.3f, 0, 0}}, {{50.62f, 0, 0}}}, 1.0f);
  std::vector<int> out;
  order_by_centroid(b.tables(), {1, 2, 3}, out);
  EXPECT_EQ(out, (std::vector<int>{1, 3, 2}));
  out.clear();
  order_by_centroid(b.tables(), {}, out);
  EXPECT_TRUE(out.empty());
}

TEST(ChainsRegions, EqualCentroidDistancesTakeTheFirstInListOrder) {
  TableBuilder b;
  b.sublevel({{{0, 0, 0}}, {{-2, 0, 0}}, {{2, 0, 0}}}, 1.0f);
  std::vector<int> out;
  order_by_centroid(b.tables(), {1, 3, 2}, out);
  EXPECT_EQ(out, (std::vector<int>{1, 3, 2}));
}

TEST(ChainsRegions, CentroidsTooFarApartStillRecordEveryBranchOnce) {
  // Squared distances of 1e38 never beat the search start 1e37: the next contour in list order
  // is taken, so no linked contour is lost or recorded twice.
  TableBuilder b;
  b.sublevel({{{0, 0, 0}}, {{-1e19f, 0, 0}}, {{1e19f, 0, 0}}, {{std::nanf(""), 0, 0}}}, 1.0f);
  std::vector<int> out;
  order_by_centroid(b.tables(), {1, 3, 4, 2}, out);
  EXPECT_EQ(out, (std::vector<int>{1, 3, 4, 2}));
}

// ---- Random levels: fast against literal, regions as components ------------------------------

LevelTables random_level(std::mt19937& rng, int sublevels, int per_level) {
  std::uniform_real_distribution<float> pos(0.0f, 40.0f), step(-1.5f, 1.5f), zs(-2.0f, 2.0f);
  std::uniform_int_distribution<int> len(1, 140);
  TableBuilder b;
  for (int g = 0; g < sublevels; ++g) {
    std::vector<Contour> cs;
    const int n = std::uniform_int_distribution<int>(0, per_level)(rng);
    for (int i = 0; i < n; ++i) {
      Contour c;
      Point3 p{pos(rng), pos(rng), zs(rng)};
      for (int k = len(rng); k > 0; --k) {
        c.push_back(p);
        p = {p.x + step(rng), p.y + step(rng), p.z + 0.2f * zs(rng)};
      }
      cs.push_back(c);
    }
    b.sublevel(cs, 0.5f);
  }
  return b.tables();
}

int find(std::vector<int>& parent, int x) {
  while (parent[static_cast<std::size_t>(x)] != x)
    x = parent[static_cast<std::size_t>(x)] =
        parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
  return x;
}

// The chains joined to the chains their branches head, merged with a union-find; each region
// must be exactly one component.
void expect_components(const Chains& ch, const Regions& regions) {
  const int R = ch.count();
  std::vector<int> chain_of_head(1, 0), parent(static_cast<std::size_t>(R) + 1);
  std::iota(parent.begin(), parent.end(), 0);
  for (int k = 1; k <= R; ++k) {
    const int head = ch.members.of(k)[0];
    if (chain_of_head.size() <= static_cast<std::size_t>(head)) chain_of_head.resize(head + 1, 0);
    chain_of_head[static_cast<std::size_t>(head)] = k;
  }
  for (int k = 1; k <= R; ++k)
    for (int x : ch.branches.of(k)) {
      ASSERT_LT(static_cast<std::size_t>(x), chain_of_head.size());
      const int h = chain_of_head[static_cast<std::size_t>(x)];
      ASSERT_NE(h, 0) << "branch " << x << " heads no chain";
      parent[static_cast<std::size_t>(find(parent, k))] = find(parent, h);
    }
  std::vector<int> region_of(static_cast<std::size_t>(R) + 1, 0);
  for (int n = 1; n <= regions.count(); ++n)
    for (int k : regions.of(n)) {
      ASSERT_EQ(region_of[static_cast<std::size_t>(k)], 0) << "chain " << k << " twice";
      region_of[static_cast<std::size_t>(k)] = n;
    }
  for (int a = 1; a <= R; ++a) {
    ASSERT_NE(region_of[static_cast<std::size_t>(a)], 0) << "chain " << a << " in no region";
    for (int b = a + 1; b <= R; ++b)
      ASSERT_EQ(region_of[static_cast<std::size_t>(a)] == region_of[static_cast<std::size_t>(b)],
                find(parent, a) == find(parent, b))
          << a << " " << b;
  }
}

TEST(ChainsRegions, FastEqualsLiteralAndRegionsAreComponents) {
  std::mt19937 rng(4711);
  int splits = 0;
  for (int round = 0; round < 80; ++round) {
    const LevelTables t = random_level(rng, 5, 9);
    const float r = std::uniform_real_distribution<float>(0.05f, 1.0f)(rng);
    const LinkOptions link{round % 5 == 4, 10.f * r * r};
    const int S = t.sublevel_count();
    const Built lit = build(t, S, link, PairMethod::literal);
    const Built fast = build(t, S, link, PairMethod::fast);
    ASSERT_EQ(lists(fast.chains.members), lists(lit.chains.members)) << round;
    ASSERT_EQ(lists(fast.chains.branches), lists(lit.chains.branches)) << round;
    ASSERT_EQ(lists(fast.regions), lists(lit.regions)) << round;
    expect_components(fast.chains, fast.regions);
    splits += static_cast<int>(fast.chains.branches.entries.size());
    // Every contour of sub-levels 1..S in exactly one chain.
    std::multiset<int> all(fast.chains.members.entries.begin(), fast.chains.members.entries.end());
    ASSERT_EQ(static_cast<int>(all.size()), t.contour_count());
    ASSERT_EQ(all.size(), std::set<int>(all.begin(), all.end()).size());
  }
  EXPECT_GT(splits, 100);
}

TEST(ChainsRegions, FastLinkEqualsLiteralOnRandomPairs) {
  std::mt19937 rng(99);
  int linked = 0;
  for (int round = 0; round < 300; ++round) {
    LevelTables t = random_level(rng, 2, 3);
    if (t.contour_count() < 2) continue;
    const float r = std::uniform_real_distribution<float>(0.01f, 3.0f)(rng);
    // Some levels stretched into long segments and far coordinates.
    if (round % 4 == 3)
      for (Point3& p : t.points) p = {p.x * 40.0f + 1e4f, p.y * 40.0f, p.z};
    const LinkOptions link{false, 10.f * r * r};
    for (int c = 1; c <= t.contour_count(); ++c)
      for (int j = 1; j <= t.contour_count(); ++j) {
        const bool lit = contours_linked(t, c, j, link, PairMethod::literal);
        ASSERT_EQ(contours_linked(t, c, j, link, PairMethod::fast), lit)
            << round << " " << c << " " << j;
        linked += lit;
      }
  }
  EXPECT_GT(linked, 100);
  // Bounds that are not finite positive numbers.
  const LevelTables t = random_level(rng, 2, 3);
  for (float bound : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
    for (int c = 1; c <= t.contour_count(); ++c)
      for (int j = 1; j <= t.contour_count(); ++j)
        ASSERT_EQ(contours_linked(t, c, j, {false, bound}, PairMethod::fast),
                  contours_linked(t, c, j, {false, bound}, PairMethod::literal))
            << bound;
}

// ---- Debug files -------------------------------------------------------------------------------

class ChainFiles : public testing::ZlevsortTest {};

std::string framed(const std::string& data) {
  const char n = static_cast<char>(data.size());
  return n + data + n;
}
std::string point_record(float x, float y, float z) { return framed(word(x) + word(y) + word(z)); }
std::string curve_file(const std::string& records) {
  return std::string("\x4b") + framed(word(std::int32_t{2}) + word(std::int32_t{0})) + records +
         "\x82";
}

TEST_F(ChainFiles, MembersPointsAndBranchesOfEachChainAndRegion) {
  // Contour 1 of 101 points (windows share point 100), splitting into contours 2 and 3.
  Contour wide;
  for (int i = 0; i <= 100; ++i) wide.push_back({float(i), 0, 1});
  TableBuilder b;
  b.sublevel({wide}, 1.0f);
  b.sublevel({seg(0, 0.5f, 10, 0.5f), seg(90, 0.5f, 95, 0.5f)}, 1.0f);
  const Built r = build(b.tables(), 2, normal_link(1));
  dump_chain_files(b.tables(), r.chains);
  dump_region_files(b.tables(), r.chains, r.regions);
  std::string wide_points;
  for (int i = 0; i <= 100; ++i) wide_points += point_record(float(i), 0, 1);
  const std::string marker = point_record(99999, 99999, 99999);
  EXPECT_EQ(read("niv1.tmp"), curve_file(wide_points + marker));
  EXPECT_EQ(read("tamp1.tmp"), tab_line({1}));
  EXPECT_EQ(read("pb1.tmp"), tab_line({2}) + tab_line({3}));
  EXPECT_EQ(read("pb2.tmp"), "");
  EXPECT_EQ(read("niv3.tmp"),
            curve_file(point_record(90, 0.5f, 0) + point_record(95, 0.5f, 0) + marker));
  const std::string two = point_record(0, 0.5f, 0) + point_record(10, 0.5f, 0) + marker;
  const std::string three = point_record(90, 0.5f, 0) + point_record(95, 0.5f, 0) + marker;
  // The walk pops 3 first, then 2.
  EXPECT_EQ(lists(r.regions), "[1 3 2]");
  EXPECT_EQ(read("reg1.tmp"), curve_file(wide_points + marker + three + two));
  EXPECT_FALSE(scratch_.exists("reg2.tmp"));
}

}  // namespace
}  // namespace kvx::zlevsort
