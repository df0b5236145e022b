// Tile grid and activation: the grid from the tile files, the cells of points, sampling along a
// polyline, loading both families of a cell at once, damaged tile files, the pass index.
#include "programs/restloop/tile_grid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>

#include "programs/restloop/restloop_test_support.h"

namespace kvx::restloop {
namespace {

using testing::TileSpec;

class TileGridTest : public testing::RestloopTest {
 protected:
  void write_family(int d, const std::vector<TileSpec>& tiles) {
    const testing::FamilyFiles f = testing::family_files(tiles);
    const char* s = d == 1 ? "x" : "y";
    write(std::string("rec") + s + ".res", f.rec);
    write(std::string("base") + s + ".res", f.base);
    write(std::string("bcar") + s + ".rec", f.bcar);
    write(std::string("carreau") + s + ".rec", f.carreau);
  }
  // A 4 x 3 grid of side 10 at the origin.
  void write_grid(int nx, int ny) {
    write("decoupe.dat", " 2.5 4\n");
    write("matrice.dat", " 0.0 0.0 4 3 " + std::to_string(nx) + " " + std::to_string(ny) + "\n");
  }
  TileState open_all() {
    TileState t;
    open_tile_files(t);
    read_tile_grid(t);
    t.tile_list = t.lists.create_record_list();
    return t;
  }
  static std::vector<std::pair<int, int>> listed_cells(const TileState& t) {
    std::vector<std::pair<int, int>> out;
    for (NodeHandle n = t.lists.first_record(t.tile_list); n != 0; n = t.lists.next_record(n)) {
      const RecordValues r = t.lists.get_record(n);
      out.emplace_back(static_cast<int>(r[2]), static_cast<int>(r[3]));
    }
    return out;
  }
};

TileSpec tile(int i, int j, std::vector<std::vector<Point3>> runs) { return {i, j, runs}; }

TEST_F(TileGridTest, GridHoldsBothFamiliesAndALaterTileReplacesAnEarlierOne) {
  write_family(1, {tile(1, 1, {{{1, 1, 0}, {2, 1, 0}}}), tile(2, 1, {{{11, 1, 0}}}),
                   tile(2, 1, {{{12, 1, 0}}})});
  write_family(2, {tile(1, 1, {{{1, 2, 0}}})});
  write_grid(3, 1);
  TileState t = open_all();
  EXPECT_EQ(t.grid.side, 10.0f);
  EXPECT_EQ(t.grid.cells.size(), 12u);
  CellPair pair;
  int status = 0;
  get_grid_cell(t.grid, {1, 1}, pair, status);
  EXPECT_EQ(pair, (CellPair{1, 1}));
  EXPECT_EQ(status, 1);
  get_grid_cell(t.grid, {2, 1}, pair, status);
  EXPECT_EQ(pair, (CellPair{3, 0}));
  get_grid_cell(t.grid, {3, 1}, pair, status);
  EXPECT_EQ(status, 0);
  get_grid_cell(t.grid, {5, 1}, pair, status);
  EXPECT_EQ(pair, (CellPair{-1, -1}));
  EXPECT_EQ(status, -1);
}

TEST_F(TileGridTest, CellOfAPointUsesTheAbsoluteDifference) {
  TileGrid g;
  g.side = 10.0f;
  g.x0 = 0.0f;
  g.y0 = 0.0f;
  EXPECT_EQ(locate_grid_cell(g, {15.0f, 5.0f, 0}).i, 2);
  EXPECT_EQ(locate_grid_cell(g, {-15.0f, 5.0f, 0}).i, 2);  // the mirror cell
  EXPECT_EQ(locate_grid_cell(g, {5.0f, 29.0f, 0}).j, 3);
}

TEST_F(TileGridTest, TilePointsCarryAnEndMarkerAfterEveryRun) {
  write_family(1, {tile(1, 1, {{{1, 1, 0}, {2, 1, 0}}, {{3, 3, 0}}})});
  write_grid(1, 0);
  TileState t = open_all();
  std::vector<Point3> pts;
  read_tile_points(t, 1, 1, pts);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts[2].x, 99999.0f);
  EXPECT_EQ(pts[3].x, 3.0f);
  EXPECT_EQ(pts[4].z, 99999.0f);
}

// Loading a cell takes both families, so the Y tile of a cell whose X tile was loaded comes with
// it; an X-only cell gets an empty, existing Y list.
TEST_F(TileGridTest, LoadingACellTakesBothFamiliesOnce) {
  write_family(1, {tile(1, 1, {{{1, 1, 0}, {2, 1, 0}}}), tile(3, 3, {{{25, 25, 0}}})});
  write_family(2, {tile(1, 1, {{{1, 2, 0}, {1, 3, 0}}})});
  write_grid(2, 1);
  TileState t = open_all();
  const std::vector<Point3> line{{1, 1, 0}, {2, 1, 0}};
  activate_tiles(t, line);
  activate_tiles(t, line);
  ASSERT_EQ(listed_cells(t), (std::vector<std::pair<int, int>>{{1, 1}}));
  const RecordValues r = t.lists.get_record(t.lists.first_record(t.tile_list));
  EXPECT_EQ(t.lists.copy_point_list(r[0]).size(), 3u);
  EXPECT_EQ(t.lists.copy_point_list(r[1]).size(), 3u);
  CellPair pair;
  int status = 0;
  get_grid_cell(t.grid, {1, 1}, pair, status);
  EXPECT_EQ(pair, (CellPair{-1, -1}));
  EXPECT_EQ(status, -1);
  // The far tile: loaded through a neighbour of the last sample, its Y list empty but present.
  activate_tiles(t, std::vector<Point3>{{19, 19, 0}, {21, 21, 0}});
  ASSERT_EQ(listed_cells(t).size(), 2u);
  const RecordValues far =
      t.lists.get_record(t.lists.next_record(t.lists.first_record(t.tile_list)));
  EXPECT_NE(far[1], kNoList);
  EXPECT_TRUE(t.lists.copy_point_list(far[1]).empty());
}

// Samples: a zero-length segment is sampled once at its end; a segment of L1 length h twice.
TEST_F(TileGridTest, SamplingTable) {
  // Side 10, h = 5; tiles in cells (1,1) and (4,1) only, no neighbours of each other.
  write_family(1, {tile(1, 1, {{{1, 1, 0}}}), tile(4, 1, {{{35, 1, 0}}})});
  write_grid(2, 0);
  {
    TileState t = open_all();
    activate_tiles(t, std::vector<Point3>{{35, 1, 0}, {35, 1, 0}});
    EXPECT_EQ(listed_cells(t), (std::vector<std::pair<int, int>>{{4, 1}}));
  }
  {
    // From x = 20 to 25 (L1 = h): samples at 22.5 and 25 in cell 3: neighbour 4 loaded.
    TileState t = open_all();
    activate_tiles(t, std::vector<Point3>{{20, 1, 0}, {25, 1, 0}});
    EXPECT_EQ(listed_cells(t), (std::vector<std::pair<int, int>>{{4, 1}}));
    // A polyline of one point activates nothing.
    activate_tiles(t, std::vector<Point3>{{1, 1, 0}});
    EXPECT_EQ(listed_cells(t).size(), 1u);
  }
}

// A damaged previous curve (a NaN or infinite coordinate) used to be walked in two billion
// steps. A segment whose length is not finite is walked by its x, y length: an infinite z still
// activates the cells along x and y; a NaN x lies outside the grid and activates nothing.
TEST_F(TileGridTest, ANonFiniteSegmentIsWalkedByItsPlaneLength) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  write_family(1, {tile(1, 1, {{{1, 1, 0}}}), tile(4, 1, {{{35, 1, 0}}})});
  write_grid(2, 0);
  {
    TileState t = open_all();
    activate_tiles(t, std::vector<Point3>{{1, 1, 0}, {35, 1, inf}});
    EXPECT_EQ(listed_cells(t), (std::vector<std::pair<int, int>>{{1, 1}, {4, 1}}));
  }
  {
    TileState t = open_all();
    activate_tiles(t, std::vector<Point3>{{20, 1, 0}, {nan, 1, 0}});
    activate_tiles(t, std::vector<Point3>{{20, 1, 0}, {inf, 1, 0}});
    // The cell of such a point is the largest INTEGER: its neighbours are not computed.
    activate_neighbour_tiles(t, {std::numeric_limits<std::int32_t>::max(), 1});
    activate_neighbour_tiles(t, {1, std::numeric_limits<std::int32_t>::max()});
    EXPECT_TRUE(listed_cells(t).empty());
    // Just beyond the grid, a neighbour inside it is still loaded.
    activate_neighbour_tiles(t, {5, 1});
    EXPECT_EQ(listed_cells(t), (std::vector<std::pair<int, int>>{{4, 1}}));
  }
}

TEST_F(TileGridTest, NextPointSectionSkipsLeadingMarkers) {
  const Point3 m{99999, 99999, 99999};
  const std::vector<Point3> pts{m, {1, 0, 0}, {2, 0, 0}, m, m, {3, 0, 0}, m};
  int pos = 1, first = 0, last = 0;
  ASSERT_TRUE(next_point_section(pts, pos, first, last));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  ASSERT_TRUE(next_point_section(pts, pos, first, last));
  EXPECT_EQ(first, 6);
  EXPECT_EQ(last, 6);
  EXPECT_FALSE(next_point_section(pts, pos, first, last));
  EXPECT_EQ(pos, 8);
}

TEST_F(TileGridTest, TileWindowIsTheCellGrownByTheMargin) {
  TileGrid g;
  g.side = 10.0f;
  g.x0 = 100.0f;
  g.y0 = 50.0f;
  const WindowRecord w = compute_tile_window(g, 2, 3, 1.5f);
  EXPECT_EQ(w.xmin, 108.5f);
  EXPECT_EQ(w.xmax, 121.5f);
  EXPECT_EQ(w.ymin, 68.5f);
  EXPECT_EQ(w.ymax, 81.5f);
}

TEST_F(TileGridTest, PassIndexHoldsThePass) {
  write_grid(0, 0);
  TileState t = open_all();
  write_pass_index(t, 7);
  EXPECT_EQ(read("indice.dat"), "           7\r\n");
}

TEST_F(TileGridTest, MissingGridFilesAreTheRuntimeErrorNamingThem) {
  write("decoupe.dat", " 2.5 4\n");
  EXPECT_EXIT(
      {
        TileState t;
        read_tile_grid(t);
      },
      ::testing::ExitedWithCode(1), "matrice.dat");
  std::filesystem::remove(path("decoupe.dat"));
  EXPECT_EXIT(
      {
        TileState t;
        read_tile_grid(t);
      },
      ::testing::ExitedWithCode(1), "decoupe.dat");
}

// A tile file that is missing, cut or overwritten used to leave stale values that drove the
// loops past the tile buffer; the first failing read now stops the run with fatal error 100.
TEST_F(TileGridTest, DamagedTileFilesStopWithFatalErrorNamingTheFile) {
  write_family(1, {tile(1, 1, {{{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}})});
  write_grid(1, 0);
  const std::string rec = read("recx.res");
  // Cut inside the last record.
  write("recx.res", rec.substr(0, rec.size() - 5));
  expect_fatal_100(
      [&] {
        TileState t = open_all();
        std::vector<Point3> pts;
        read_tile_points(t, 1, 1, pts);
      },
      "procedure read_tile_points file recx.res");
  // Random bytes in place of the carreau file.
  write("recx.res", rec);
  write("carreaux.rec", std::string("\x13\x99garbage-bytes\x00\x01", 17));
  expect_fatal_100([&] { open_all(); }, "procedure recherche_carreau_indice file carreaux.rec");
  // A missing base file.
  write_family(1, {tile(1, 1, {{{1, 1, 0}}})});
  std::filesystem::remove(path("basex.res"));
  expect_fatal_100([&] { open_all(); }, "procedure recherche_carreau_indice file basex.res");
}

}  // namespace
}  // namespace kvx::restloop

namespace kvx::restloop {
namespace {

class TileGridMessages : public TileGridTest {};

TEST_F(TileGridMessages, BadCarreauRecordAndCellOutsideTheGridAreReportedAndSkipped) {
  write_family(1, {tile(1, 1, {{{1, 1, 0}}}), tile(9, 9, {{{95, 95, 0}}})});
  write_grid(2, 0);
  // Tile 1's carreau record with last < first.
  write("carreaux.rec",
        testing::direct_file("002I ", 8, {testing::ints({2, 1}), testing::ints({2, 2})}));
  ::testing::internal::CaptureStdout();
  TileState t = open_all();
  numio::reset_numio_for_tests();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("erreur dans recherche_carreau_indice :"), std::string::npos) << console;
  EXPECT_NE(console.find("erreur ecriture matrice"), std::string::npos) << console;
  for (const CellPair& c : t.grid.cells) EXPECT_EQ(c, (CellPair{0, 0}));
}

// Random bytes written over the records of every tile file: each run loads what it can and
// stops with fatal error 100 at the first failing read; none crashes.
TEST_F(TileGridMessages, RandomBytesInTileFilesNeverCrash) {
  std::vector<TileSpec> x, y;
  for (int i = 1; i <= 4; ++i) {
    x.push_back(tile(
        i, 1,
        {{{float(i * 10 - 5), 1, 0}, {float(i * 10 - 4), 2, 0}}, {{float(i * 10 - 5), 5, 0}}}));
    y.push_back(tile(i, 2, {{{float(i * 10 - 5), 15, 0}, {float(i * 10 - 3), 15, 0}}}));
  }
  write_family(1, x);
  write_family(2, y);
  write_grid(4, 4);
  const char* files[] = {"recx.res",  "recy.res",  "basex.res",    "basey.res",
                         "bcarx.rec", "bcary.rec", "carreaux.rec", "carreauy.rec"};
  std::vector<std::string> good;
  for (const char* f : files) good.push_back(read(f));
  std::mt19937 rng(5);
  for (int trial = 0; trial < 24; ++trial) {
    for (std::size_t k = 0; k < good.size(); ++k) {
      std::string b = good[k];
      if (trial % 3 == 0 && k == static_cast<std::size_t>(trial / 3 % 8)) {
        b = b.substr(0, rng() % b.size());  // cut
      } else if (b.size() > 290) {
        for (int n = 0; n < 3; ++n) b[290 + rng() % (b.size() - 290)] = static_cast<char>(rng());
      }
      write(files[k], b);
    }
    EXPECT_EXIT(
        {
          TileState t = open_all();
          activate_tiles(t, std::vector<Point3>{{0, 0, 0}, {40, 30, 0}});
          std::exit(3);
        },
        [](int status) {
          return WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 0);
        },
        "")
        << trial;
  }
}

}  // namespace
}  // namespace kvx::restloop

namespace kvx::restloop {
namespace {

TEST_F(TileGridMessages, TileListingShowsRecordsAndXPoints) {
  write_family(1, {tile(1, 1, {{{1, 2, 3}}})});
  write_grid(1, 0);
  TileState t = open_all();
  activate_tiles(t, std::vector<Point3>{{1, 1, 0}, {2, 1, 0}});
  ::testing::internal::CaptureStdout();
  list_tiles(t);
  numio::reset_numio_for_tests();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("add1 add2 numcarreau : "), std::string::npos) << console;
  EXPECT_NE(console.find("3.000000"), std::string::npos) << console;
}

// The create of indice.dat used to go untested; a name that cannot be created ends the run with
// the run-time error line instead of a write to a unit that did not open.
TEST_F(TileGridMessages, IndexFileThatCannotBeCreatedIsARuntimeError) {
  write_grid(0, 0);
  std::filesystem::create_directories(path("indice.dat/sub"));
  EXPECT_EXIT(
      {
        TileState t = open_all();
        write_pass_index(t, 4);
      },
      ::testing::ExitedWithCode(1), "indice.dat");
}

}  // namespace
}  // namespace kvx::restloop
