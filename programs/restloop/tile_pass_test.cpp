// The pass over the active tiles: untouched, removed and surviving tiles, a one-point run, an
// empty tile list, and the protocol left open for the later phases.
#include "programs/restloop/tile_pass.h"

#include <gtest/gtest.h>

#include "programs/restloop/restloop_test_support.h"

namespace kvx::restloop {
namespace {

using testing::curve_file;
using testing::kMarker;
using testing::TileSpec;

const Point3 M = kMarker;

class TilePass : public testing::RestloopTest {
 protected:
  void write_family(int d, const std::vector<TileSpec>& tiles) {
    const testing::FamilyFiles f = testing::family_files(tiles);
    const char* s = d == 1 ? "x" : "y";
    write(std::string("rec") + s + ".res", f.rec);
    write(std::string("base") + s + ".res", f.base);
    write(std::string("bcar") + s + ".rec", f.bcar);
    write(std::string("carreau") + s + ".rec", f.carreau);
  }
  // A 4 x 1 grid of side 10; the previous curve runs along y = 5 from x = 12 to 18 (in cell 2),
  // R = 1: cells 1 and 3 are loaded as neighbours but lie beyond R + 0.1 of the curve.
  PassState start(const std::vector<TileSpec>& x, const std::vector<TileSpec>& y,
                  std::vector<Point3> curve = {{12, 5, 0}, {18, 5, 0}, M}) {
    write_family(1, x);
    write_family(2, y);
    write("decoupe.dat", " 2.5 4\n");
    write("matrice.dat",
          " 0.0 0.0 4 1 " + std::to_string(x.size()) + " " + std::to_string(y.size()) + "\n");
    write("c0", curve_file(curve, 0.0f));
    write("residu.tmp", curve_file({}));
    PassState s;
    s.params.tmp_dir = scratch_.root();
    s.params.residue = s.params.tmp_dir + "/residu.tmp";
    s.params.radius = 1.0f;
    s.params.radius_sq = 1.0f;
    s.params.short_segment_limit = 0.08f;
    open_tile_files(s.tiles);
    read_tile_grid(s.tiles);
    s.tiles.tile_list = s.tiles.lists.create_record_list();
    return s;
  }
  struct Tile {
    int i, j;
    std::vector<Point3> x, y;
  };
  static std::vector<Tile> tiles_of(const PassState& s) {
    std::vector<Tile> out;
    const ListStore& l = s.tiles.lists;
    for (NodeHandle n = l.first_record(s.tiles.tile_list); n != 0; n = l.next_record(n)) {
      const RecordValues r = l.get_record(n);
      out.push_back({static_cast<int>(r[2]), static_cast<int>(r[3]), l.copy_point_list(r[0]),
                     l.copy_point_list(r[1])});
    }
    return out;
  }
};

bool same(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].z != b[k].z) return false;
  }
  return true;
}

TEST_F(TilePass, InsideTileIsRemovedAndFarTilesStayUnchanged) {
  PassState s = start({{1, 1, {{{5, 5, 0}, {6, 5, 0}}}},
                       {2, 1, {{{15, 4.5f, 0}, {15, 5.5f, 0}}}},
                       {3, 1, {{{25, 5, 0}, {26, 7, 0}, {27, 5, 0}}}}},
                      {{2, 1, {{{13, 5.5f, 0}, {17, 5.5f, 0}}}}});
  s.params.debug = true;
  ::testing::internal::CaptureStdout();
  run_tile_pass(s);
  numio::reset_numio_for_tests();
  const std::string console = ::testing::internal::GetCapturedStdout();
  const std::vector<Tile> t = tiles_of(s);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].i, 1);
  EXPECT_TRUE(same(t[0].x, {{5, 5, 0}, {6, 5, 0}, M}));
  EXPECT_EQ(t[1].i, 3);
  EXPECT_TRUE(same(t[1].x, {{25, 5, 0}, {26, 7, 0}, {27, 5, 0}, M}));
  EXPECT_NE(console.find("SUPPRIMER CARREAU i j:           2           1"), std::string::npos)
      << console;
  EXPECT_NE(console.find("NB CARREAUX 3:"), std::string::npos);
  for (int l = 1; l <= 4; ++l) EXPECT_TRUE(s.boundary.list(l).empty());
  // The phase leaves the protocol open: a later failure still leaves erreur.tmp.
  EXPECT_TRUE(exists("erreur.tmp"));
  EXPECT_TRUE(exists("result.res"));
}

TEST_F(TilePass, CrossedSectionGivesBoundaryPointsAndKeptPieces) {
  PassState s = start({{2, 1, {{{15, 3, 0}, {15, 7, 0}}}}}, {});
  run_tile_pass(s);
  const std::vector<Tile> t = tiles_of(s);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(same(t[0].x, {{15, 3, 0}, {15, 4, 0}, M, {15, 6, 0}, {15, 7, 0}, M}));
  EXPECT_TRUE(t[0].y.empty());
  EXPECT_TRUE(same(s.boundary.list(1), {{15, 6, 0}}));
  EXPECT_TRUE(same(s.boundary.list(2), {{15, 4, 0}}));
}

// A family whose first run held a single point used to lose every later run of the tile; the
// single point is skipped and the later runs are nibbled. The tile survives on its Y family.
TEST_F(TilePass, SinglePointRunDoesNotDropTheRunsAfterIt) {
  PassState s = start({{2, 1, {{{15, 4.5f, 0}, {15, 5.5f, 0}}}}},
                      {{2, 1, {{{13, 9, 0}}, {{12, 8, 0}, {18, 8, 0}}}}});
  run_tile_pass(s);
  const std::vector<Tile> t = tiles_of(s);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0].x.empty());
  EXPECT_TRUE(same(t[0].y, {{12, 8, 0}, {18, 8, 0}, M}));
}

TEST_F(TilePass, CurveAwayFromTheGridLoadsNothing) {
  PassState s = start({{2, 1, {{{15, 3, 0}, {15, 7, 0}}}}}, {}, {{500, 500, 0}, {510, 500, 0}, M});
  run_tile_pass(s);
  EXPECT_TRUE(tiles_of(s).empty());
  for (int l = 1; l <= 4; ++l) EXPECT_TRUE(s.boundary.list(l).empty());
}

TEST_F(TilePass, IndexedAndLiteralPassesKeepTheSamePoints) {
  std::vector<TileSpec> x;
  for (int i = 1; i <= 4; ++i) {
    TileSpec t{i, 1, {}};
    for (int k = 0; k < 10; ++k) {
      const float xv = static_cast<float>(i - 1) * 10.0f + static_cast<float>(k) + 0.5f;
      t.runs.push_back({{xv, 0.5f, 0}, {xv, 4.7f, 0.1f}, {xv, 9.5f, 0}});
    }
    x.push_back(t);
  }
  const std::vector<Point3> curve{{1, 3, 0},  {8, 5, 0},  {14, 4, 0}, {14.1f, 4.1f, 0},
                                  {28, 6, 0}, {35, 2, 0}, M};
  PassState a = start(x, {}, curve);
  run_tile_pass(a);
  PassState b = start(x, {}, curve);
  b.indexed = false;
  run_tile_pass(b);
  const std::vector<Tile> ta = tiles_of(a), tb = tiles_of(b);
  ASSERT_EQ(ta.size(), tb.size());
  for (std::size_t k = 0; k < ta.size(); ++k) EXPECT_TRUE(same(ta[k].x, tb[k].x)) << k;
  for (int l = 1; l <= 4; ++l) EXPECT_TRUE(same(a.boundary.list(l), b.boundary.list(l)));
  EXPECT_GT(a.boundary.list(1).size(), 10u);
}

}  // namespace
}  // namespace kvx::restloop
