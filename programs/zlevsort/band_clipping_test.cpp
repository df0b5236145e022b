// Clipping into level bands: every branch of the segment clip, the pieces of whole contours, the
// written pair against bytes built here from its format, and the fast method against the literal
// one on seeded random contours.
#include "programs/zlevsort/band_clipping.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "programs/zlevsort/level_reader.h"
#include "programs/zlevsort/zlevsort_test_support.h"

namespace kvx::zlevsort {
namespace {

using testing::res_file;
using testing::tab_line;
using Contour = std::vector<Point3>;

bool same_bits(const Point3& a, const Point3& b) {
  return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
         std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

std::string show(const std::vector<Point3>& pts) {
  std::string s;
  for (const Point3& p : pts)
    s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
  return s;
}

// Level tables built directly: each contour one piece, cut into windows of 100 points, each
// window after the first starting with the last point of the one before.
// With gaps, every third window starts with a fresh point instead, as after an end marker.
LevelTables make_tables(const std::vector<std::vector<Contour>>& sublevels, bool gaps = false) {
  LevelTables t;
  for (const auto& contours : sublevels) {
    for (const Contour& c : contours) {
      int first = t.point_count() + 1;
      for (std::size_t i = 0; i < c.size(); ++i) {
        t.points.push_back(c[i]);
        if (t.point_count() - first + 1 == kWindowPoints || i + 1 == c.size()) {
          t.rows.push_back({});
          t.window_first.push_back(first);
          t.window_last.push_back(t.point_count());
          first = t.point_count() + (gaps && t.window_count() % 3 == 2 ? 1 : 0);
        }
      }
      t.courbe.push_back(t.window_count() + 1);
    }
    t.niveau.push_back(t.contour_count() + 1);
  }
  return t;
}

// ---- clip_segment_to_band ---------------------------------------------------------------------

TEST(ClipSegment, EveryBranch) {
  const float z1 = 12.0f, z2 = 8.0f;
  struct Case {
    const char* what;
    Point3 a, b;
    int status;
    std::vector<Point3> appended;
  } cases[] = {
      {"inside", {0, 0, 9}, {1, 2, 11}, 1, {{0, 0, 9}, {1, 2, 11}}},
      {"above", {0, 0, 13}, {1, 2, 15}, 0, {}},
      {"below", {0, 0, 5}, {1, 2, 7}, 0, {}},
      {"crossing upward: the point at Z2 first",
       {0, 0, 4},
       {16, 32, 20},
       0,
       {{4, 8, 8}, {8, 16, 12}}},
      {"crossing downward: the point at Z1 first",
       {16, 32, 20},
       {0, 0, 4},
       0,
       {{8, 16, 12}, {4, 8, 8}}},
      {"leaving through the top", {0, 0, 10}, {8, 8, 18}, 0, {{0, 0, 10}, {2, 2, 12}}},
      {"entering through the top", {8, 8, 18}, {0, 0, 10}, 1, {{2, 2, 12}, {0, 0, 10}}},
      {"entering through the bottom", {0, 0, 6}, {8, 8, 10}, 1, {{4, 4, 8}, {8, 8, 10}}},
      {"leaving through the bottom", {8, 8, 10}, {0, 0, 6}, 0, {{8, 8, 10}, {4, 4, 8}}},
      // An end on Z2 is raised by 0.001 and stored so.
      {"end on the bottom", {0, 0, 10}, {1, 1, 8}, 1, {{0, 0, 10}, {1, 1, 8.001f}}},
      {"flat inside", {0, 0, 10}, {4, 0, 10}, 1, {{0, 0, 10}, {4, 0, 10}}},
      // Both ends on Z1 are raised above it: the segment lies above the band.
      {"flat on the top", {0, 0, 12}, {4, 0, 12}, 0, {}},
      // On Z2 both are raised into the band.
      {"flat on the bottom", {0, 0, 8}, {4, 0, 8}, 1, {{0, 0, 8.001f}, {4, 0, 8.001f}}},
      // Neither above, below, inside nor crossing: the open piece goes on, nothing appended.
      {"neither: a height that is not a number",
       {0, 0, std::numeric_limits<float>::quiet_NaN()},
       {1, 1, 10},
       1,
       {}},
  };
  for (const Case& c : cases) {
    OpenPiece piece;
    int status = -1;
    clip_segment_to_band(c.a, c.b, z1, z2, piece, status);
    EXPECT_EQ(status, c.status) << c.what;
    ASSERT_EQ(piece.size(), c.appended.size()) << c.what << " " << show(piece);
    for (std::size_t i = 0; i < piece.size(); ++i)
      EXPECT_TRUE(same_bits(piece[i], c.appended[i])) << c.what << " " << show(piece);
  }
}

TEST(ClipSegment, EndNearTheTopIsRaisedAboveIt) {
  // 12 and 11.9995 lie within 0.001 of Z1: raised above it, so the segment enters through the
  // top and the raised end is not part of the piece.
  for (const float za : {12.0f, 11.9995f}) {
    OpenPiece piece;
    int status = -1;
    clip_segment_to_band({0, 0, za}, {0, 2, 10}, 12.0f, 8.0f, piece, status);
    EXPECT_EQ(status, 1) << za;
    ASSERT_EQ(piece.size(), 2u) << za;
    EXPECT_NEAR(piece[0].z, 12.0f, 1e-5f) << za;
    EXPECT_TRUE(same_bits(piece[1], {0, 2, 10})) << za;
  }
}

TEST(ClipSegment, ThePieceKeepsItsSegmentsInOrder) {
  OpenPiece piece;
  int status = 0;
  clip_segment_to_band({0, 0, 4}, {0, 0, 9}, 12, 8, piece, status);
  clip_segment_to_band({0, 0, 9}, {1, 0, 11}, 12, 8, piece, status);
  clip_segment_to_band({1, 0, 11}, {2, 0, 16}, 12, 8, piece, status);
  EXPECT_EQ(status, 0);
  BandPieces out;
  write_piece_entry(piece, 3, out);
  EXPECT_TRUE(piece.empty());
  // Three segments: their starts and the end of the last: four points.
  ASSERT_EQ(out.pieces.size(), 1u);
  EXPECT_EQ(out.pieces[0].sublevel, 3);
  EXPECT_EQ(out.pieces[0].count, 4);
  ASSERT_EQ(out.points.size(), 4u);
  EXPECT_EQ(out.points[0].z, 8.0f);
  EXPECT_EQ(out.points[1].z, 9.0f);
  EXPECT_EQ(out.points[2].z, 11.0f);
  EXPECT_EQ(out.points[3].z, 12.0f);
}

// ---- Whole contours ---------------------------------------------------------------------------

std::vector<std::vector<Point3>> piece_points(const BandPieces& band) {
  std::vector<std::vector<Point3>> out;
  std::size_t k = 0;
  for (const BandPieces::Piece& p : band.pieces) {
    out.emplace_back(
        band.points.begin() + static_cast<long>(k),
        band.points.begin() + static_cast<long>(k + static_cast<std::size_t>(p.count)));
    k += static_cast<std::size_t>(p.count);
  }
  return out;
}

TEST(ClipBands, ContourCases) {
  const BandBounds two = band_bounds({30, 20, 10}, {});
  for (const ClipMethod m : {ClipMethod::literal, ClipMethod::fast}) {
    // Wholly inside band 2: one piece with all points in order.
    auto out = clip_bands(make_tables({{{{0, 0, 12}, {1, 0, 14}, {2, 0, 13}}}}), 1, two, m);
    EXPECT_TRUE(out[0].pieces.empty());
    ASSERT_EQ(out[1].pieces.size(), 1u);
    EXPECT_EQ(out[1].pieces[0].count, 3);
    // A contour crossing band 1 twice gives two pieces of the same sub-level.
    out = clip_bands(
        make_tables({{}, {{{0, 0, 15}, {1, 0, 25}, {2, 0, 15}, {3, 0, 25}, {4, 0, 35}}}}), 2, two,
        m);
    ASSERT_EQ(out[0].pieces.size(), 2u);
    for (const auto& p : out[0].pieces) EXPECT_EQ(p.sublevel, 2);
    // A closed contour starting inside band 2 gives two pieces: one from its start, one to its
    // end; they are not joined.
    out = clip_bands(make_tables({{{{0, 0, 15}, {1, 0, 25}, {2, 0, 25}, {0, 0, 15}}}}), 1, two, m);
    ASSERT_EQ(out[1].pieces.size(), 2u);
    EXPECT_EQ(piece_points(out[1])[0].front().z, 15.0f);
    EXPECT_EQ(piece_points(out[1])[1].back().z, 15.0f);
    // A vertex on level 2 is raised by 0.001: in band 1 it is a point of the piece, which ends
    // at the crossing of the next segment with level 2; band 2's piece begins at that crossing.
    out = clip_bands(make_tables({{{{0, 0, 25}, {1, 0, 20}, {2, 0, 15}}}}), 1, two, m);
    ASSERT_EQ(out[0].pieces.size(), 1u);
    ASSERT_EQ(out[1].pieces.size(), 1u);
    const auto upper = piece_points(out[0])[0];
    ASSERT_EQ(upper.size(), 3u);
    EXPECT_EQ(upper[1].z, 20.001f);
    EXPECT_NEAR(upper[2].z, 20.0f, 1e-4f);
    const auto lower = piece_points(out[1])[0];
    ASSERT_EQ(lower.size(), 2u);
    EXPECT_NEAR(lower[0].z, 20.0f, 1e-4f);
    EXPECT_EQ(lower[1].z, 15.0f);
    // Overlapping bands: the same segment lies in both.
    const BandBounds overlapping = band_bounds({30, 20, 10}, {2.0f, -2.0f});
    out = clip_bands(make_tables({{{{0, 0, 19}, {1, 0, 21}}}}), 1, overlapping, m);
    ASSERT_EQ(out[0].pieces.size(), 1u);
    ASSERT_EQ(out[1].pieces.size(), 1u);
    EXPECT_EQ(out[0].pieces[0].count, 2);
    EXPECT_EQ(out[1].pieces[0].count, 2);
  }
}

TEST(ClipBands, MarkerGapInsideAPieceIsNotBridged) {
  // One contour of two windows that share no point, as the reader stores a host piece split by
  // an end marker: both parts lie inside the band, and each is a piece of its own.
  LevelTables t;
  t.points = {{0, 0, 12}, {1, 0, 13}, {50, 50, 14}, {51, 50, 15}};
  t.rows = {{}, {}};
  t.window_first = {1, 3};
  t.window_last = {2, 4};
  t.courbe = {1, 3};
  t.niveau = {1, 2};
  const BandBounds bands = band_bounds({20, 10}, {});
  for (const ClipMethod m : {ClipMethod::literal, ClipMethod::fast}) {
    const auto out = clip_bands(t, 1, bands, m);
    ASSERT_EQ(out[0].pieces.size(), 2u);
    EXPECT_EQ(out[0].pieces[0].count, 2);
    EXPECT_EQ(out[0].pieces[1].count, 2);
    EXPECT_EQ(out[0].points[2].x, 50.0f);
  }
}

// ---- The written pair -------------------------------------------------------------------------

class ClipPair : public testing::ZlevsortTest {};

TEST_F(ClipPair, BytesOfHandWorkedContours) {
  // Sub-level 1: a V through level 20; sub-level 2: a flat segment at 12.
  write("kvxcon.res",
        res_file(2.0f, {{0, 0, 25}, {10, 0, 15}, {20, 0, 25}, {0, 5, 12}, {5, 5, 12}}));
  write("kvxcon.tab", tab_line({2, 4, 1}) + tab_line({5, 6, 2}) + tab_line({0, 0, 100000}));
  testing::open_pair("kvxcon");
  LevelTables tables;
  const ReadResult r = read_level_contours(tables, {});
  ASSERT_EQ(r.sublevels, 2);
  EXPECT_EQ(r.zmax, 26.0f);
  EXPECT_EQ(r.zmin, 11.0f);
  numio::close(11);
  numio::close(12);
  ::testing::internal::CaptureStdout();
  // Band [40, 30] receives nothing: no line, K unchanged.
  clip_to_level_bands({40, 30, 20, 10}, tables, r.sublevels, 1.5f);
  std::fflush(stdout);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Z1  Z2:       40.000000       30.000000"), std::string::npos) << console;
  EXPECT_NE(console.find("Z1  Z2:       20.000000       10.000000"), std::string::npos) << console;
  // Band [30, 20]: the V's arms above 20, each a piece of sub-level 1.
  // Band [20, 10]: the V's point with its two crossings; the flat segment of sub-level 2.
  EXPECT_EQ(read("kvxt.res"), res_file(1.5f, {{0, 0, 25},
                                              {5, 0, 20},
                                              {15, 0, 20},
                                              {20, 0, 25},
                                              {5, 0, 20},
                                              {10, 0, 15},
                                              {15, 0, 20},
                                              {0, 5, 12},
                                              {5, 5, 12}}));
  EXPECT_EQ(read("kvxt.tab"), tab_line({2, 3, 1}) + tab_line({4, 5, 1}) + tab_line({2, 2, 100000}) +
                                  tab_line({6, 8, 100001}) + tab_line({9, 10, 100002}) +
                                  tab_line({2, 2, 200000}));
  EXPECT_FALSE(numio::is_open(kClipResUnit));
  EXPECT_FALSE(numio::is_open(kClipTabUnit));

  // Read back level by level: each band is one level whose sub-levels are those of the first
  // read; the read after the last level meets the end of the index.
  testing::open_pair("kvxt");
  ReadOptions o;
  LevelTables level;
  ReadResult back = read_level_contours(level, o);
  EXPECT_EQ(back.sublevels, 1);
  EXPECT_EQ(level.contour_count(), 2);
  EXPECT_FALSE(back.end_of_index);
  o.level_key = 200000;
  back = read_level_contours(level, o);
  EXPECT_EQ(back.sublevels, 2);
  ASSERT_EQ(level.point_count(), 5);
  EXPECT_EQ(level.point(4).y, 5.0f);
  o.level_key = 300000;
  back = read_level_contours(level, o);
  EXPECT_EQ(back.sublevels, 0);
  EXPECT_TRUE(back.end_of_index);
}

TEST_F(ClipPair, NoPieceWritesOnlyTheOffset) {
  clip_to_level_bands({40, 30}, make_tables({{{{0, 0, 5}, {1, 0, 6}}}}), 1, -3.0f);
  EXPECT_EQ(read("kvxt.res"), res_file(-3.0f, {}));
  EXPECT_EQ(read("kvxt.tab"), "");
}

// ---- Fast against literal ---------------------------------------------------------------------

std::vector<std::vector<Contour>> random_contours(std::mt19937& rng, const std::vector<float>& lv,
                                                  int sublevels, int contours, int max_points) {
  std::uniform_real_distribution<float> xy(-50.0f, 50.0f), z(lv.back() - 5, lv.front() + 5),
      step(-4.0f, 4.0f), u(0.0f, 1.0f);
  std::uniform_int_distribution<int> count(1, max_points);
  std::uniform_int_distribution<std::size_t> pick(0, lv.size() - 1);
  std::vector<std::vector<Contour>> out(static_cast<std::size_t>(sublevels));
  for (auto& sub : out) {
    for (int c = 0; c < contours; ++c) {
      Contour con;
      float zz = z(rng);
      const int n = count(rng);
      for (int i = 0; i < n; ++i) {
        // Now and then a vertex on a level or just below one, to exercise the raise, and rarely
        // one whose height is not a number.
        const float r = u(rng);
        if (r < 0.005f) {
          con.push_back({xy(rng), xy(rng), std::numeric_limits<float>::quiet_NaN()});
          continue;
        }
        if (r < 0.1f)
          zz = lv[pick(rng)];
        else if (r < 0.15f)
          zz = lv[pick(rng)] - 0.0005f;
        else
          zz += step(rng);
        con.push_back({xy(rng), xy(rng), zz});
      }
      sub.push_back(con);
    }
  }
  return out;
}

bool same_output(const std::vector<BandPieces>& a, const std::vector<BandPieces>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t j = 0; j < a.size(); ++j) {
    if (a[j].pieces.size() != b[j].pieces.size() || a[j].points.size() != b[j].points.size())
      return false;
    for (std::size_t k = 0; k < a[j].pieces.size(); ++k)
      if (a[j].pieces[k].sublevel != b[j].pieces[k].sublevel ||
          a[j].pieces[k].count != b[j].pieces[k].count)
        return false;
    for (std::size_t k = 0; k < a[j].points.size(); ++k)
      if (!same_bits(a[j].points[k], b[j].points[k])) return false;
  }
  return true;
}

TEST(ClipBands, FastMatchesLiteralOnRandomContours) {
  std::mt19937 rng(20261226);
  std::uniform_real_distribution<float> ov(-1.5f, 1.5f);
  for (int round = 0; round < 60; ++round) {
    std::vector<float> levels;
    float z = 50.0f;
    const int n = 2 + round % 12;
    for (int i = 0; i < n; ++i) {
      levels.push_back(z);
      z -= (round % 5 == 0) ? 0.5f : 3.0f + static_cast<float>(i % 3);
    }
    // Some rounds with a level list that is not descending: every band is then a candidate.
    if (round % 7 == 3) std::swap(levels[0], levels[1]);
    const BandOverlaps o{round % 3 == 0 ? 0.0f : ov(rng), round % 4 == 0 ? 0.0f : ov(rng)};
    const BandBounds bands = band_bounds(levels, o);
    const LevelTables t =
        make_tables(random_contours(rng, levels, 1 + round % 3, 6, 260), round % 2 == 1);
    const auto literal = clip_bands(t, t.sublevel_count(), bands, ClipMethod::literal);
    const auto fast = clip_bands(t, t.sublevel_count(), bands, ClipMethod::fast);
    EXPECT_TRUE(same_output(literal, fast)) << "round " << round;
  }
}

TEST_F(ClipPair, FastAndLiteralWriteTheSameBytes) {
  std::mt19937 rng(7);
  const std::vector<float> levels{40, 35, 30, 25, 20, 15, 10, 5};
  const LevelTables t = make_tables(random_contours(rng, levels, 3, 20, 300));
  clip_to_level_bands(levels, t, 3, 0.0f, ClipMethod::literal);
  const std::string res = read("kvxt.res"), tab = read("kvxt.tab");
  clip_to_level_bands(levels, t, 3, 0.0f, ClipMethod::fast);
  EXPECT_GT(tab.size(), 100u);
  EXPECT_EQ(read("kvxt.res"), res);
  EXPECT_EQ(read("kvxt.tab"), tab);
}

}  // namespace
}  // namespace kvx::zlevsort
