#include "scan/net_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scan/section_net.h"
#include "testkit/scratch_dir.h"

namespace scan {
namespace {

Section section(float coordinate, std::vector<Point2> points) {
  Section s(4);
  s.coordinate() = coordinate;
  for (const auto& p : points) s.add(p.u, p.z);
  return s;
}

std::vector<std::pair<float, float>> points(const Section& s) {
  std::vector<std::pair<float, float>> v;
  for (int i = 0; i < s.count(); ++i) v.push_back({s.point(i).u, s.point(i).z});
  return v;
}

TEST(FindCrossing, FirstPointAtOrBeyondTheCoordinateLessTheTolerance) {
  const Section s = section(0, {{0, 0}, {0.99995f, 0}, {1, 0}, {2, 0}, {1.5f, 0}});
  struct Case {
    int from;
    float c;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 0},        // the first point itself
      {0, 1, 1},        // 0.99995 is within 0.0001 of 1
      {0, 1.0002f, 3},  // 1 is not
      {2, 1, 2},        // searched forward from `from` only
      {0, 1.7f, 3},     // the first, not the nearest: 2 comes before 1.5
      {0, 5, 5},        // none: the point count
      {5, 0, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findCrossing(s, c.from, c.c), c.expected) << "from " << c.from << " c " << c.c;
}

TEST(EqualiseCrossing, BothTakeTheHigherZ) {
  Section a = section(0, {{0, 1}, {1, 5}}), b = section(1, {{0, 2}, {1, 3}});
  equaliseCrossing(a, 0, b, 0);
  equaliseCrossing(a, 1, b, 1);
  EXPECT_EQ(a.point(0).z, 2);
  EXPECT_EQ(b.point(0).z, 2);
  EXPECT_EQ(a.point(1).z, 5);
  EXPECT_EQ(b.point(1).z, 5);
  // A crossing that was not found (index = count) changes nothing.
  equaliseCrossing(a, 2, b, 0);
  equaliseCrossing(a, 0, b, 2);
  EXPECT_EQ(a.point(0).z, 2);
  EXPECT_EQ(b.point(0).z, 2);
}

TEST(ExtractBoundary, KeepsTheRunWithDataAndReducesIt) {
  setReductionTolerance(0.02f);
  const Section s = section(7, {{0, 0}, {1, -99999}, {2, 0.01f}, {3, 0}, {4, 1}, {5, 1}});
  Section out(2);
  // 0..3: the no-data point goes, 2 lies within 0.02 of the chord from 0 to 3.
  EXPECT_EQ(extractBoundary(out, s, 0, 3), 2);
  EXPECT_EQ(out.coordinate(), 7);
  EXPECT_EQ(points(out), (std::vector<std::pair<float, float>>{{0, 0}, {3, 0}}));
  EXPECT_EQ(extractBoundary(out, s, 2, 4), 3);
  // An end past the section stops at its last point; a start past the end gives nothing.
  EXPECT_EQ(extractBoundary(out, s, 4, 6), 2);
  EXPECT_EQ(extractBoundary(out, s, 6, 6), 0);
  EXPECT_EQ(extractBoundary(out, s, 1, 1), 0);
  resetGeomTolerances();
}

TEST(ReadParameters, OneNumberPerLineAsPercentFScansIt) {
  kvx::testkit::ScratchDir dir;
  const std::string name =
      dir.write("net_walk_params.par", "  1.5 mm\r\n+2\n.25\n-1e2\n7\nignored\n");
  EXPECT_EQ(readParameters(name, 5), (std::vector<float>{1.5f, 2, 0.25f, -100, 7}));
}

// ---- the walk ------------------------------------------------------------------------------

struct Piece {
  float coordinate;
  std::vector<std::pair<float, float>> points;
  bool operator==(const Piece&) const = default;
};

struct CellSeen {
  Piece left, right, bottom, top;
};

class Recorder : public CellSink {
 public:
  void beginPatch() override { log += "["; }
  void cell(const Section& l, const Section& r, const Section& b, const Section& t) override {
    log += "c";
    cells.push_back({piece(l), piece(r), piece(b), piece(t)});
  }
  void endPatch() override { log += "]"; }
  std::string log;
  std::vector<CellSeen> cells;

 private:
  static Piece piece(const Section& s) { return {s.coordinate(), points(s)}; }
};

// A cache file of sections (coordinate, points (u, z)) of one family.
std::FILE* cache(int family, const std::vector<std::pair<float, std::vector<Point2>>>& sections) {
  std::FILE* f = std::tmpfile();
  auto put = [f](float a, float b, float c) {
    const float r[3] = {a, b, c};
    std::fwrite(r, sizeof r, 1, f);
  };
  for (const auto& [c, pts] : sections) {
    for (const auto& p : pts) family == 0 ? put(c, p.u, p.z) : put(p.u, c, p.z);
    put(99999, 99999, 99999);
  }
  std::rewind(f);
  return f;
}

TEST(WalkNet, CrossingsTakeTheHigherZAndNoDataIsLeftOut) {
  // Two cells side by side, [0,1] and [1,2] x [0,1]. At (1, 0) the X section says 1, the Y
  // section 3: both sides of both cells see 3. At (2, 1) neither section has data.
  std::FILE* x =
      cache(0, {{0, {{0, 0}, {1, 0}}}, {1, {{0, 1}, {1, 0}}}, {2, {{0, 0}, {1, -99999}}}});
  std::FILE* y = cache(1, {{0, {{0, 0}, {1, 3}, {2, 0}}}, {1, {{0, 0}, {1, 0}, {2, -99999}}}});
  Recorder r;
  setReductionTolerance(0.02f);
  EXPECT_EQ(walkNet(x, y, {0, 0, 2, 1, 10, 10}, r), 1);
  EXPECT_EQ(r.log, "[cc]");
  ASSERT_EQ(r.cells.size(), 2u);
  EXPECT_EQ(r.cells[0].bottom, (Piece{0, {{0, 0}, {1, 3}}}));
  EXPECT_EQ(r.cells[0].right, (Piece{1, {{0, 3}, {1, 0}}}));
  EXPECT_EQ(r.cells[1].left, (Piece{1, {{0, 3}, {1, 0}}}));
  EXPECT_EQ(r.cells[1].bottom, (Piece{0, {{1, 3}, {2, 0}}}));
  EXPECT_EQ(r.cells[1].right, (Piece{2, {{0, 0}}}));
  EXPECT_EQ(r.cells[1].top, (Piece{1, {{1, 0}}}));
  std::fclose(x);
  std::fclose(y);
  resetGeomTolerances();
}

TEST(WalkNet, PatchesFollowThePatchSizesAndStopAtTheWindow) {
  std::vector<std::pair<float, std::vector<Point2>>> xs, ys;
  for (int i = 0; i <= 4; ++i) {
    std::vector<Point2> along;
    for (int j = 0; j <= 4; ++j) along.push_back({static_cast<float>(j), 0});
    xs.push_back({static_cast<float>(i), along});
    ys.push_back({static_cast<float>(i), along});
  }
  struct Case {
    NetWindow window;
    const char* log;
  };
  const Case cases[] = {
      {{0, 0, 4, 4, 10, 10}, "[cccccccccccccccc]"},      // one patch of 4 x 4 cells
      {{0, 0, 4, 4, 2, 3}, "[cccccc][cc][cccccc][cc]"},  // bands of 2, patches of 3 then 1
      {{1, 1, 3, 3, 1, 1}, "[c][c][c][c]"},              // a window inside the net
      {{0, 0, 3.5f, 4, 2, 10}, "[cccccccc]"},  // the band from 2 to 4 passes Xmax: not used
      {{0, 0, 4, 4, 0, 0}, "[c][c][c][c][c][c][c][c][c][c][c][c][c][c][c][c]"},
  };
  for (const auto& c : cases) {
    std::FILE* x = cache(0, xs);
    std::FILE* y = cache(1, ys);
    Recorder r;
    walkNet(x, y, c.window, r);
    EXPECT_EQ(r.log, c.log) << "window " << c.window.xmin << ".." << c.window.xmax << " patches "
                            << c.window.patchX << " x " << c.window.patchY;
    std::fclose(x);
    std::fclose(y);
  }
}

// ---- the walk against the band-by-band reading ----------------------------------------------

// The walk as the facet builders define it, done the plain way: every band rewinds the Y cache
// and reads its sections again from x0, the last section of a band or patch is copied over as
// the first of the next, and every crossing is searched in the section as read.
int referenceWalk(std::FILE* xc, std::FILE* yc, const NetWindow& w, CellSink& sink) {
  std::vector<Section> X, Y;
  auto slot = [](std::vector<Section>& v, std::size_t i) -> Section& {
    while (v.size() <= i) v.emplace_back(8);
    return v[i];
  };
  std::vector<int> crossing;
  Section left(4), right(4), bottom(4), top(4);
  int patches = 0;
  float c;
  do c = readSection(xc, slot(X, 0), 0, w.ymin);
  while (!(c >= w.xmin));
  float x0 = c;
  for (;;) {
    int m = 0;
    float d;
    for (;;) {
      d = readSection(xc, slot(X, m + 1), 0, w.ymin);
      ++m;
      if (d > w.xmax) return patches;
      if (d < w.xmax && d - x0 < w.patchX) continue;
      break;
    }
    std::rewind(yc);
    crossing.assign(m + 1, 0);
    float y;
    do y = readSection(yc, slot(Y, 0), 1, x0);
    while (!(y >= w.ymin));
    float y0 = y;
    for (;;) {
      int n = 0;
      for (;;) {
        y = readSection(yc, slot(Y, n + 1), 1, x0);
        ++n;
        if (y > w.ymax) break;
        if (y < w.ymax && y - y0 < w.patchY) continue;
        break;
      }
      if (y > w.ymax) break;
      ++patches;
      sink.beginPatch();
      for (int s = 1; s <= n; ++s) {
        int a0 = crossing[0];
        int a1 = findCrossing(X[0], a0, Y[s].coordinate());
        crossing[0] = a1;
        equaliseCrossing(X[0], a0, Y[s - 1], 0);
        equaliseCrossing(X[0], a1, Y[s], 0);
        int qa = 0, qb = 0;
        for (int k = 1; k <= m; ++k) {
          const int b0 = crossing[k];
          const int b1 = findCrossing(X[k], b0, Y[s].coordinate());
          crossing[k] = b1;
          const int q0 = findCrossing(Y[s - 1], qa, X[k].coordinate());
          const int q1 = findCrossing(Y[s], qb, X[k].coordinate());
          equaliseCrossing(X[k], b0, Y[s - 1], q0);
          equaliseCrossing(X[k], b1, Y[s], q1);
          extractBoundary(bottom, Y[s - 1], qa, q0);
          extractBoundary(right, X[k], b0, b1);
          extractBoundary(top, Y[s], qb, q1);
          extractBoundary(left, X[k - 1], a0, a1);
          sink.cell(left, right, bottom, top);
          a0 = b0, a1 = b1, qa = q0, qb = q1;
        }
      }
      sink.endPatch();
      if (y == w.ymax) break;
      Y[0].copy(Y[n]);
      y0 = y;
    }
    if (d == w.xmax) return patches;
    X[0].copy(X[m]);
    x0 = d;
  }
}

TEST(WalkNet, AgreesWithTheBandByBandReadingOnRandomNets) {
  // Nets of 2 to 9 sections a family, coordinates on a 0.5 grid in shuffled or sorted order,
  // sections of uneven length (some end before a crossing, some run backwards at places),
  // heights that differ between the two sections of a crossing, points without data, and patch
  // sizes of either sign (a negative one lets x0 move back from one band to the next).
  std::mt19937 rng(1306);
  auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  setReductionTolerance(0.02f);
  int cellsSeen = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::pair<float, std::vector<Point2>>> fam[2];
    for (int f = 0; f < 2; ++f) {
      const int count = uniform(2, 9);
      for (int i = 0; i < count; ++i) {
        const float coordinate = 0.5f * (trial % 3 == 0 ? uniform(0, 6) : i);
        std::vector<Point2> pts;
        const int n = uniform(1, 14);
        float u = -0.5f * uniform(0, 2);
        for (int j = 0; j < n; ++j) {
          const int r = uniform(0, 19);
          const float z = r == 0 ? -99999.0f : 0.125f * uniform(-8, 8);
          pts.push_back({u, z});
          u += r == 1 ? -0.75f : 0.25f * uniform(1, 3);
        }
        fam[f].push_back({coordinate, pts});
      }
    }
    const NetWindow w{0.5f * uniform(-1, 3), 0.5f * uniform(-1, 3), 0.5f * uniform(2, 11),
                      0.5f * uniform(2, 11), 0.5f * uniform(-3, 6), 0.5f * uniform(-1, 6)};
    std::FILE* x = cache(0, fam[0]);
    std::FILE* y = cache(1, fam[1]);
    Recorder got;
    const int patches = walkNet(x, y, w, got);
    std::rewind(x);
    std::rewind(y);
    Recorder expected;
    EXPECT_EQ(patches, referenceWalk(x, y, w, expected)) << "trial " << trial;
    ASSERT_EQ(got.log, expected.log) << "trial " << trial;
    for (std::size_t i = 0; i < got.cells.size(); ++i) {
      const CellSeen &g = got.cells[i], &e = expected.cells[i];
      ASSERT_TRUE(g.left == e.left && g.right == e.right && g.bottom == e.bottom && g.top == e.top)
          << "trial " << trial << " cell " << i;
    }
    cellsSeen += static_cast<int>(got.cells.size());
    std::fclose(x);
    std::fclose(y);
  }
  EXPECT_GT(cellsSeen, 1000);
  resetGeomTolerances();
}

}  // namespace
}  // namespace scan
