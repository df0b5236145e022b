// The grid of free section ends against the literal scan of every section, on seeded random
// pass files: section ends on a coarse lattice (ties in the plane and in space, ends exactly at
// the join limit, coinciding ends, ends on or next to the cell boundaries), both types, and a
// file without sections. The rewritten curve files must be byte-identical.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "programs/restloop/chaining.h"
#include "programs/restloop/restloop_test_support.h"

namespace kvx::restloop {
namespace {

using testing::curve_file;

constexpr Point3 kMarker{99999.0f, 99999.0f, 99999.0f};

// A random pass file of n sections with spacing s.
std::vector<Point3> random_pass(std::mt19937& rng, int n, float s, int extent) {
  std::uniform_int_distribution<int> lattice(0, 2 * extent);
  std::uniform_int_distribution<int> pick(0, 99);
  // The cell side of the grid (sqrt(5) s with its margin): some ends fall right on its lines.
  const double cell = std::sqrt(static_cast<double>(5.0f * s * s)) * 1.01;
  auto coordinate = [&]() {
    const int r = pick(rng);
    if (r < 20) return static_cast<float>(cell * static_cast<double>(lattice(rng) / 4));
    return 0.5f * s * static_cast<float>(lattice(rng));
  };
  auto height = [&]() {
    const int r = pick(rng);
    return r < 60 ? 0.0f : r < 80 ? 0.001f : 0.5f * static_cast<float>(r % 5);
  };
  std::vector<Point3> pass;
  Point3 last_end{};
  for (int k = 0; k < n; ++k) {
    Point3 start{coordinate(), coordinate(), height()};
    if (k > 0 && pick(rng) < 35) {  // next to the previous section's end: a join
      start = last_end;
      const int r = pick(rng);
      if (r < 30) start.x += s;
      if (r >= 30 && r < 45) start = {start.x + s, start.y + 2 * s, start.z};  // exactly 5 s^2
      if (r >= 45 && r < 60) start.z += 0.001f;
    }
    const float code = pick(rng) < 50 ? 1.0f : -1.0f;
    // First half: start and 1..4 further points; second half: start and 0..3 points.
    pass.push_back(start);
    Point3 p = start;
    const int a = 1 + pick(rng) % 4;
    for (int i = 0; i < a; ++i) {
      p.x += s * static_cast<float>(pick(rng) % 3);
      p.y += s * static_cast<float>(pick(rng) % 3 - 1);
      pass.push_back(p);
    }
    last_end = p;
    pass.push_back({kMarker.x, kMarker.y, code});
    pass.push_back(start);
    Point3 q = start;
    const int b = pick(rng) % 4;
    for (int i = 0; i < b; ++i) {
      q.x -= s * static_cast<float>(pick(rng) % 3);
      q.y -= s * static_cast<float>(pick(rng) % 2);
      pass.push_back(q);
    }
    pass.push_back({kMarker.x, kMarker.y, -code});
  }
  return pass;
}

class ChainingIndex : public testing::RestloopTest {
 protected:
  std::string chain(const std::vector<Point3>& pass, float s, bool indexed) {
    write("c2", curve_file(pass, 0.0f));
    RunParameters p;
    p.spacing = s;
    p.reduction_tolerance = 0.01f;
    chain_curves(p, scratch_.root() + "/c2", indexed);
    return read("c2");
  }
};

TEST_F(ChainingIndex, ChainedFilesMatchTheLiteralScan) {
  std::mt19937 rng(2024);
  struct Case {
    int sections;
    float spacing;
    int extent;
  };
  const std::vector<Case> cases = {{0, 1.0f, 10},   {1, 1.0f, 10},  {40, 1.0f, 6},  {150, 0.5f, 8},
                                   {300, 0.3f, 20}, {200, 2.0f, 4}, {400, 1.0f, 40}};
  int joined_files = 0;
  for (const Case& c : cases) {
    for (int rep = 0; rep < 4; ++rep) {
      const std::vector<Point3> pass = random_pass(rng, c.sections, c.spacing, c.extent);
      const std::string literal = chain(pass, c.spacing, false);
      const std::string indexed = chain(pass, c.spacing, true);
      ASSERT_EQ(literal, indexed) << c.sections << " sections, spacing " << c.spacing;
      // Fewer curves than sections: some were joined. Every curve ends with a marker; the head
      // holds one more.
      const std::string pair = testing::word(99999.0f) + testing::word(99999.0f);
      int markers = 0;
      for (std::size_t at = literal.find(pair); at != std::string::npos;
           at = literal.find(pair, at + pair.size()))
        ++markers;
      if (markers - 1 < c.sections) ++joined_files;
    }
  }
  EXPECT_GT(joined_files, 10);
}

TEST_F(ChainingIndex, GridLeavesOutEndsThatAreNotFinite) {
  PassSections s;
  s.points = {{0, 0, 0}, {1, 0, 0}, {NAN, 0, 0}, {2, 0, 0}, {1.5f, 0, 0}, {INFINITY, 0, 0}};
  s.sections = {{1, 2, 1, 1}, {3, 4, 1, 1}, {5, 6, 1, 1}};
  SectionEndGrid grid(s, 5.0f);
  ASSERT_TRUE(grid.usable());
  std::vector<std::uint32_t> ends;
  ASSERT_TRUE(grid.near({1, 0, 0}, ends));
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{0, 1, 3, 4}));
  grid.remove(0);
  ASSERT_TRUE(grid.near({1, 0, 0}, ends));
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_FALSE(grid.near({NAN, 0, 0}, ends));
  EXPECT_FALSE(SectionEndGrid(s, 0.0f).usable());
}

}  // namespace
}  // namespace kvx::restloop
