#include "scan/net_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  const std::string name = ::testing::TempDir() + "net_walk_params.par";
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("  1.5 mm\r\n+2\n.25\n-1e2\n7\nignored\n", f);
  std::fclose(f);
  EXPECT_EQ(readParameters(name, 5), (std::vector<float>{1.5f, 2, 0.25f, -100, 7}));
  std::remove(name.c_str());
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

}  // namespace
}  // namespace scan
