// Reading the previous curves: pieces of sec_max points sharing their ends, markers, repeated
// points, the residue group, smoothing windows, missing or damaged inputs and the capacities.
#include "programs/restloop/curve_pieces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "programs/restloop/restloop_test_support.h"

namespace kvx::restloop {
namespace {

using testing::curve_file;
using testing::kMarker;

class CurvePiecesTest : public testing::RestloopTest {
 protected:
  RunParameters params(std::int32_t sec_max = 100) {
    RunParameters p;
    p.tmp_dir = scratch_.root();
    p.residue = p.tmp_dir + "/residu.tmp";
    p.sec_max = sec_max;
    return p;
  }
  // A tile state over an empty grid: activation finds nothing to load.
  TileState no_tiles() {
    TileState t;
    t.grid.side = 10.0f;
    t.tile_list = t.lists.create_record_list();
    return t;
  }
  CurvePieces read_pieces(std::int32_t sec_max = 100, bool smoothing = false) {
    TileState t = no_tiles();
    CurvePieces pieces;
    gros_out(params(sec_max), 2, t, pieces, smoothing);
    return pieces;
  }
  void write_inputs(const std::vector<Point3>& curves, const std::vector<Point3>& residue = {}) {
    write("c0", curve_file(curves));
    write("residu.tmp", curve_file(residue));
  }
};

std::vector<Point3> line(int n, float y = 0.0f) {
  std::vector<Point3> p;
  for (int i = 1; i <= n; ++i) p.push_back({static_cast<float>(i), y, 0.0f});
  return p;
}

TEST_F(CurvePiecesTest, LongCurveSplitsIntoPiecesSharingTheirEnds) {
  std::vector<Point3> c = line(250);
  c.push_back(kMarker);
  write_inputs(c);
  const CurvePieces p = read_pieces();
  ASSERT_EQ(p.window_count(), 3);
  EXPECT_EQ(p.last[0] - p.first[0] + 1, 100);
  EXPECT_EQ(p.last[1] - p.first[1] + 1, 100);
  EXPECT_EQ(p.last[2] - p.first[2] + 1, 52);
  EXPECT_EQ(p.points[static_cast<std::size_t>(p.first[1] - 1)].x, 100.0f);
  EXPECT_EQ(p.points[static_cast<std::size_t>(p.first[2] - 1)].x, 199.0f);
  EXPECT_EQ(p.windows[1].xmin, 100.0f);
  EXPECT_EQ(p.windows[1].xmax, 199.0f);
  // An empty residue group: first equal to last.
  EXPECT_EQ(p.residue_first(), p.residue_end());
  EXPECT_EQ(p.residue_first(), 253);
}

TEST_F(CurvePiecesTest, ExactlySecMaxPointsGivesAnExtraOnePointPiece) {
  std::vector<Point3> c = line(100);
  c.push_back(kMarker);
  write_inputs(c);
  const CurvePieces p = read_pieces();
  ASSERT_EQ(p.window_count(), 2);
  EXPECT_EQ(p.first[1], p.last[1]);
  EXPECT_EQ(p.points.back().x, 100.0f);
}

TEST_F(CurvePiecesTest, RepeatedMarkersGiveTheSamePiecesAsOne) {
  std::vector<Point3> one = line(3), two = line(3);
  one.push_back(kMarker);
  two.insert(two.begin(), kMarker);
  two.push_back(kMarker);
  two.push_back(kMarker);
  for (const Point3& q : line(2, 5.0f)) {
    one.push_back(q);
    two.push_back(q);
  }
  one.push_back(kMarker);
  two.push_back(kMarker);
  write_inputs(one, {{7, 7, 7}, {8, 8, 8}});
  const CurvePieces a = read_pieces();
  write_inputs(two, {{7, 7, 7}, {8, 8, 8}});
  const CurvePieces b = read_pieces();
  ASSERT_EQ(a.window_count(), 2);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.last, b.last);
  EXPECT_EQ(a.point_count(), 7);
  EXPECT_EQ(a.residue_first(), 6);
  EXPECT_EQ(a.residue_end(), 8);
}

TEST_F(CurvePiecesTest, RepeatedPointIsDroppedWithItsMessage) {
  write_inputs({{1, 1, 1}, {1.0002f, 1.0002f, 1.0002f}, {2, 2, 2}, kMarker});
  ::testing::internal::CaptureStdout();
  const CurvePieces p = read_pieces();
  numio::reset_numio_for_tests();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(p.point_count(), 2);
  EXPECT_NE(console.find("sectionce:point double"), std::string::npos) << console;
}

TEST_F(CurvePiecesTest, SmoothedPiecesKeepTheWindowOfTheUnsmoothedPoints) {
  write_inputs({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, kMarker});
  const CurvePieces p = read_pieces(100, true);
  ASSERT_EQ(p.window_count(), 1);
  EXPECT_EQ(p.windows[0].xmax, 10.0f);
  EXPECT_EQ(p.windows[0].ymax, 10.0f);
  EXPECT_GT(p.point_count(), 3);  // the corner became an arc
}

// The opens of the previous curves and of the residue file used to go untested; a missing one
// now ends the run with the run-time error naming the file, and a file cut before its header
// record with the end-of-file run-time error.
TEST_F(CurvePiecesTest, MissingOrHeaderlessInputsAreRuntimeErrors) {
  write("residu.tmp", curve_file({}));
  EXPECT_EXIT(read_pieces(), ::testing::ExitedWithCode(1), "c0");
  write("c0", curve_file({{1, 1, 1}, kMarker}));
  std::filesystem::remove(path("residu.tmp"));
  EXPECT_EXIT(read_pieces(), ::testing::ExitedWithCode(1), "residu.tmp");
  write("residu.tmp", "\x4B\x82");
  EXPECT_EXIT(read_pieces(), ::testing::ExitedWithCode(1), "");
}

// Cut or random bytes after the header end the reading quietly or stop with the run-time error,
// never crash.
TEST_F(CurvePiecesTest, DamagedCurveFilesNeverCrash) {
  std::vector<Point3> c = line(30);
  c.push_back(kMarker);
  const std::string good = curve_file(c);
  std::mt19937 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    std::string bad = good.substr(0, 12 + rng() % (good.size() - 12));
    if (trial % 2 == 1) {
      for (int k = 0; k < 8; ++k) bad[12 + rng() % (bad.size() - 12)] = static_cast<char>(rng());
    }
    write("c0", bad);
    write("residu.tmp", curve_file({}));
    EXPECT_EXIT(
        {
          read_pieces();
          std::exit(3);
        },
        [](int status) {
          return WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 1);
        },
        "");
  }
}

TEST_F(CurvePiecesTest, CapacityTexts) {
  std::vector<Point3> c = line(10001);
  c.push_back(kMarker);
  write_inputs(c);
  expect_fatal_100([&] { read_pieces(20000); }, " procedure sectionce variable sec");
  std::vector<Point3> many;
  for (int k = 0; k < 10001; ++k) {
    many.push_back({static_cast<float>(k), 0, 0});
    many.push_back(kMarker);
  }
  write_inputs(many);
  expect_fatal_100([&] { read_pieces(); }, "procedure min_max variable t_fen");
  std::vector<Point3> residue;
  for (int k = 0; k < 330000; ++k) residue.push_back({static_cast<float>(k), 1, 0});
  write_inputs({{1, 1, 1}, kMarker}, residue);
  expect_fatal_100([&] { read_pieces(); }, " procedure gros_out variable xyz");
}

}  // namespace
}  // namespace kvx::restloop
