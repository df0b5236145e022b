// End-to-end tests of zlevsort: the real executable runs in a temporary work zone ($TMP, the
// zone and ?CFG all that directory, units mm, no tool parameters: one band from the highest Z + 1
// to the lowest - 1) with its standard input held open. Files are compared with bytes written
// out here from the formats:
//   .res  16-byte records: x, y, z REAL (little-endian) and 4 zero bytes; record 1 the header
//   .tab  list-directed INTEGER lines: a blank, each value in 11 columns after a blank, CR LF
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

const std::string kStamp = "@(#)zlevsort\t1.19  10/4/99 KARVEX VERSION \"";

using P = kvx::Point3;
using kvx::zlevsort::testing::res_file;
using kvx::zlevsort::testing::tab_line;
using kvx::zlevsort::testing::word;

std::vector<P> square(float x, float y, float z, float side) {
  return {{x, y, z}, {x + side, y, z}, {x + side, y + side, z}, {x, y + side, z}, {x, y, z}};
}

// A closed square of 4k + 1 records, k points a side.
std::vector<P> fine_square(float x, float y, float z, float side, int k) {
  std::vector<P> c;
  const float step = side / static_cast<float>(k);
  for (int i = 0; i < k; ++i) c.push_back({x + step * static_cast<float>(i), y, z});
  for (int i = 0; i < k; ++i) c.push_back({x + side, y + step * static_cast<float>(i), z});
  for (int i = 0; i < k; ++i) c.push_back({x + side - step * static_cast<float>(i), y + side, z});
  for (int i = 0; i < k; ++i) c.push_back({x, y + side - step * static_cast<float>(i), z});
  c.push_back({x, y, z});
  return c;
}

using Outcome = kvx::testkit::ProgramRun;

class ZlevsortRun : public kvx::testkit::WorkZoneTest {
 protected:
  Outcome run(std::vector<std::string> args = {}) const {
    const std::string z = zone_.string();
    return kvx::testkit::run_program(
        {.program = KVX_BIN_DIR "/zlevsort",
         .args = args,
         .environment = std::vector<std::string>{"KVXTMPDIR=" + z, "CFGPATH=" + z, "KVXZONE=" + z,
                                                 "KVXUNITS=mm"}});
  }

  // kvxcon holding one sub-level (key 1) of these contours, closed by the level line.
  void contours(const std::vector<std::vector<P>>& cs) const {
    std::vector<P> pts;
    Bytes tab;
    for (const auto& c : cs) {
      const auto first = static_cast<std::int32_t>(pts.size()) + 2;
      pts.insert(pts.end(), c.begin(), c.end());
      tab += tab_line({first, static_cast<std::int32_t>(pts.size()) + 1, 1});
    }
    put("kvxcon.res", res_file(2.0f, pts));
    put("kvxcon.tab", tab + tab_line({0, 0, 100000}));
    put("niveau.dat", " 1.0\r\n");
  }

  void expect_run_time_error(const Outcome& r, const std::string& error,
                             const std::string& name) const {
    EXPECT_EQ(r.code, 1);
    const std::string head = "\nrun-time error " + error + "(" + file(name).string() + ")\n- ";
    EXPECT_TRUE(r.err.starts_with(head)) << r.err;
    EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
  }

  // $TMP/outil.par: tool 5 (no band file), these parameters, the others 0.
  void tool(float step, int read_mode = 0) const {
    Bytes text;
    for (int i = 1; i <= 140; ++i) {
      const double v = i == 2 ? 5.0 : i == 19 ? step : i == 27 ? read_mode : 0.0;
      char line[64];
      std::snprintf(line, sizeof line, "%14.5f   : %3d \r\n", v, i);
      text += line;
    }
    put("outil.par", text);
  }
};

TEST_F(ZlevsortRun, OneSquareOnOneBand) {
  contours({square(0, 0, 0, 10)});
  put("nocentre.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "###\nZ1  Z2:        1.000000       -1.000000\n###\nN_Z:           1\nREG:       "
            "    1\n###\n");
  EXPECT_EQ(get("kvxt1.tab"), tab_line({2, 6, 1, 1}) + tab_line({0, 0, 2, 0}));
  std::vector<P> pts = square(0, 0, 0, 10);
  EXPECT_EQ(get("kvxt1.res"), res_file(0.0f, pts));
  EXPECT_FALSE(exists("erreur.tmp"));
}

TEST_F(ZlevsortRun, TwoPocketsAreTwoRegionsInGreedyOrder) {
  // Region 1 is written first whatever the geometry; region 2 follows.
  contours({square(50, 0, 0, 10), square(0, 0, 0, 10)});
  put("nocentre.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("REG:           2\n"), std::string::npos) << r.out;
  EXPECT_EQ(get("kvxt1.tab"),
            tab_line({2, 6, 1, 1}) + tab_line({7, 11, 2, 2}) + tab_line({0, 0, 3, 0}));
  std::vector<P> pts = square(50, 0, 0, 10);
  for (const P& p : square(0, 0, 0, 10)) pts.push_back(p);
  EXPECT_EQ(get("kvxt1.res"), res_file(0.0f, pts));
}

TEST_F(ZlevsortRun, TourOverThreeSquaresFromTheFarthestJump) {
  // Squares entered and left at their corners x = 0, 30, 10 (regions 1, 2, 3). The tour takes
  // 1 to 3 (100) and 3 to 2 (400), closes with 2 to 1 (900) and opens there: 1, 3, 2.
  contours({square(0, 0, 0, 1), square(30, 0, 0, 1), square(10, 0, 0, 1)});
  put("nocentre.tmp", "");
  put("chemin.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(get("kvxt1.tab"), tab_line({2, 6, 1, 1}) + tab_line({7, 11, 2, 3}) +
                                  tab_line({12, 16, 3, 2}) + tab_line({0, 0, 4, 0}));
  EXPECT_EQ(get("kvxfin.tab"),
            tab_line({2, 6, 1, 1}) + tab_line({7, 11, 2, 1}) + tab_line({12, 16, 3, 1}));
}

TEST_F(ZlevsortRun, TwoZLevelsWithAnEmptyBandBetween) {
  // zmax 11, zmin -1, step 5: levels 11, 6, 1, -1. The square at z = 10 lies in the first band,
  // the one at z = 0 in the third; the second band is empty and takes no level number.
  std::vector<P> high = square(0, 0, 10, 4);
  std::vector<P> low = square(0, 0, 0, 4);
  contours({high, low});
  put("nocentre.tmp", "");
  tool(5.0f);
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("N_Z:           2\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("N_Z:           3\n"), std::string::npos) << r.out;
  EXPECT_EQ(get("kvxt1.tab"), tab_line({2, 6, 1, 1}) + tab_line({0, 0, 2, 0}) +
                                  tab_line({7, 11, 3, 1}) + tab_line({0, 0, 4, 0}));
  std::vector<P> pts = high;
  pts.insert(pts.end(), low.begin(), low.end());
  EXPECT_EQ(get("kvxt1.res"), res_file(0.0f, pts));
}

// A square tilted along x, z = 8 - x, run with step 4: Z from 0 to 8, levels 9, 5, 1, -1.
const std::vector<P> kRamp = {{0, 0, 8}, {8, 0, 0}, {8, 8, 0}, {0, 8, 8}, {0, 0, 8}};

// The ramp's result index: the top band's two pieces close into one contour; the middle band holds
// the two sloping sides apart (each piece's ends are nearer to each other than to the other's), two
// regions; the lowest band joins the flat side into one.
Bytes ramp_tab() {
  return tab_line({2, 3, 1, 1}) + tab_line({4, 6, 2, 1}) + tab_line({0, 0, 3, 0}) +
         tab_line({7, 8, 4, 1}) + tab_line({9, 10, 5, 2}) + tab_line({0, 0, 6, 0}) +
         tab_line({11, 14, 7, 1}) + tab_line({0, 0, 8, 0});
}
// The ramp's result points when the middle band reaches up to z = top2 and the lowest one up to
// z = top3 (cut at x = 8 - top), each piece in the direction of the square.
Bytes ramp_res(float top2, float top3) {
  const float x2 = 8 - top2, x3 = 8 - top3;
  return res_file(0.0f, {{0, 0, 8},
                         {3, 0, 5},
                         {3, 8, 5},
                         {0, 8, 8},
                         {0, 0, 8},  // band 1
                         {x2, 0, top2},
                         {7, 0, 1},
                         {7, 8, 1},
                         {x2, 8, top2},  // band 2
                         {x3, 0, top3},
                         {8, 0, 0},
                         {8, 8, 0},
                         {x3, 8, top3}});  // band 3
}

TEST_F(ZlevsortRun, RampThroughThreeBandsIsCutAtTheLevels) {
  contours({kRamp});
  put("nocentre.tmp", "");
  tool(4.0f);
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "###\nZ1  Z2:        9.000000        5.000000\nZ1  Z2:        5.000000        1.000000"
            "\nZ1  Z2:        1.000000       -1.000000\n###\nN_Z:           1\nREG:           1\n"
            "N_Z:           2\nREG:           2\nN_Z:           3\nREG:           1\n###\n");
  EXPECT_EQ(get("kvxt1.tab"), ramp_tab());
  EXPECT_EQ(get("kvxt1.res"), ramp_res(5, 1));
}

TEST_F(ZlevsortRun, RampWithAnUpwardOverlapRaisesTheLowerBandTops) {
  // An overlap of 1 upward, from either file: tops 9, 6, 2 (the first stays at level 1),
  // bottoms 5, 1, -1. The middle band is cut at z = 6 and 1, the lowest at z = 2.
  struct Case {
    const char* file;
    const char* text;
    const char* console;
  };
  for (const Case& c :
       {Case{"overlap.dat", " 1.0\r\n", "overlap:        1.000000\n"},
        Case{"pauser.dat", " 1.0 0.0\r\n", "overlap:        1.000000    0.000000E+00\n"}}) {
    SCOPED_TRACE(c.file);
    fs::remove(file("overlap.dat"));
    fs::remove(file("pauser.dat"));
    contours({kRamp});
    put("nocentre.tmp", "");
    put(c.file, c.text);
    tool(4.0f);
    const Outcome r = run();
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(c.console), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Z1  Z2:        9.000000        5.000000\nZ1  Z2:        6.000000  "
                         "      1.000000\nZ1  Z2:        2.000000       -1.000000\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(get("kvxt1.tab"), ramp_tab());
    EXPECT_EQ(get("kvxt1.res"), ramp_res(6, 2));
  }
}

TEST_F(ZlevsortRun, ThousandLevelsHandleTheInputAsPreSplitWithAClosingLevelEnd) {
  // A step of 0.001 over 12 mm gives a list cut at 1000 levels: no clipping; the level read up
  // to its level line gets a level-end line, and the run closes with one more.
  contours({square(0, 0, 0, 10)});
  put("nocentre.tmp", "");
  tool(0.001f);
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "###\nN_Z:           1\nREG:           1\n###\n");
  EXPECT_EQ(get("kvxt1.tab"),
            tab_line({2, 6, 1, 1}) + tab_line({0, 0, 2, 0}) + tab_line({0, 0, 3, 0}));
  EXPECT_FALSE(exists("kvxt.tab"));
}

TEST_F(ZlevsortRun, FiftyThousandContoursStopWithTheContourCapacityText) {
  std::vector<std::vector<P>> cs(50000, std::vector<P>{{0, 0, 0}, {1, 0, 0}});
  contours(cs);
  put("nocentre.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(get("kvxerror.prg").find(" Error number   11 : procedure lecture variable courbe\r\n"),
            std::string::npos);
  EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
  EXPECT_FALSE(exists("kvxt1.tab"));
}

TEST_F(ZlevsortRun, FiftyThousandSubLevelsStopWithTheSubLevelCapacityText) {
  // One 1-point piece per key 1 to 50000: the pieces are short and dropped, the sub-levels
  // stay, and the sub-level table (49999 at most) is full at the 50000th.
  std::vector<P> pts;
  Bytes tab;
  for (std::int32_t k = 1; k <= 50000; ++k) {
    pts.push_back({0, 0, 0});
    tab += tab_line({k + 1, k + 1, k});
  }
  put("kvxcon.res", res_file(2.0f, pts));
  put("kvxcon.tab", tab + tab_line({0, 0, 100000}));
  put("niveau.dat", " 1.0\r\n");
  put("nocentre.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(get("kvxerror.prg").find(" Error number   11 : procedure lecture variable niveau\r\n"),
            std::string::npos)
      << get("kvxerror.prg");
  EXPECT_FALSE(exists("kvxt1.tab"));
}

TEST_F(ZlevsortRun, HundredThousandWindowsStopWithTheWindowCapacityText) {
  // One piece of 100000 points, an end marker after each but the last: each marker closes the
  // window of one point, so the piece alone fills the window table (99999 at most).
  std::vector<P> pts;
  for (int k = 0; k < 100000; ++k) {
    if (k > 0) pts.push_back({99999, 99999, 99999});
    pts.push_back({static_cast<float>(k % 2), 0, 0});
  }
  put("kvxcon.res", res_file(2.0f, pts));
  put("kvxcon.tab",
      tab_line({2, static_cast<std::int32_t>(pts.size()) + 1, 1}) + tab_line({0, 0, 100000}));
  put("niveau.dat", " 1.0\r\n");
  put("nocentre.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(get("kvxerror.prg").find(" Error number   11 : procedure lecture variable t_fen\r\n"),
            std::string::npos)
      << get("kvxerror.prg");
  EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
  EXPECT_FALSE(exists("kvxt1.tab"));
}

TEST_F(ZlevsortRun, MoreThanAHundredThousandCorrespondencesStopWithTheDescendantCapacityText) {
  // 317 squares on sub-level 1 over 317 on sub-level 2, all on one spot (each shifted by 0.001
  // so that it closes on itself): every pair corresponds, 100489 entries, and the 100001st is
  // fatal.
  std::vector<std::vector<P>> cs;
  for (int k = 0; k < 634; ++k) cs.push_back(square(0.001f * static_cast<float>(k), 0, 0, 10));
  std::vector<P> pts;
  Bytes tab;
  for (int k = 0; k < 634; ++k) {
    const auto first = static_cast<std::int32_t>(pts.size()) + 2;
    pts.insert(pts.end(), cs[static_cast<std::size_t>(k)].begin(),
               cs[static_cast<std::size_t>(k)].end());
    tab += tab_line({first, static_cast<std::int32_t>(pts.size()) + 1, k < 317 ? 1 : 2});
  }
  put("kvxcon.res", res_file(2.0f, pts));
  put("kvxcon.tab", tab + tab_line({0, 0, 100000}));
  put("niveau.dat", " 1.0\r\n");
  put("nocentre.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(get("kvxerror.prg")
                .find(" Error number   11 : procedure correspondance variable     des_ind\r\n"),
            std::string::npos)
      << get("kvxerror.prg");
  EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
}

TEST_F(ZlevsortRun, CentreSubLevelIsWrittenAfterTheRegions) {
  // Sub-level 1: a square of 9 records; sub-level 2 (the centre key of indice.dat): a smaller
  // one inside. The region holds the outer square; the centre line follows with region 0.
  const std::vector<P> outer = fine_square(0, 0, 0, 20, 2);
  const std::vector<P> inner = fine_square(5, 5, 0, 10, 2);
  std::vector<P> pts = outer;
  pts.insert(pts.end(), inner.begin(), inner.end());
  put("kvxcon.res", res_file(2.0f, pts));
  put("kvxcon.tab", tab_line({2, 10, 1}) + tab_line({11, 19, 2}) + tab_line({0, 0, 100000}));
  put("niveau.dat", " 1.0\r\n");
  put("indice.dat", " 2\r\n");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(get("kvxt1.tab"),
            tab_line({2, 10, 1, 1}) + tab_line({11, 19, 2, 0}) + tab_line({0, 0, 3, 0}));
  EXPECT_EQ(get("kvxt1.res"), res_file(0.0f, pts));
}

TEST_F(ZlevsortRun, NestedSquaresDownTheSubLevelsAreOneRegion) {
  // Three nested squares 1 apart in sub-levels 1, 2, 3, then the level line: one chain, one
  // region, its three contours in sub-level order.
  const std::vector<P> a = fine_square(0, 0, 0, 10, 2);
  const std::vector<P> b = fine_square(1, 1, 0, 8, 2);
  const std::vector<P> c = fine_square(2, 2, 0, 6, 2);
  std::vector<P> pts = a;
  pts.insert(pts.end(), b.begin(), b.end());
  pts.insert(pts.end(), c.begin(), c.end());
  put("kvxcon.res", res_file(2.0f, pts));
  put("kvxcon.tab", tab_line({2, 10, 1}) + tab_line({11, 19, 2}) + tab_line({20, 28, 3}) +
                        tab_line({0, 0, 100000}));
  put("niveau.dat", " 1.0\r\n");
  put("nocentre.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("REG:           1\n"), std::string::npos) << r.out;
  EXPECT_EQ(get("kvxt1.tab"), tab_line({2, 10, 1, 1}) + tab_line({11, 19, 2, 1}) +
                                  tab_line({20, 28, 3, 1}) + tab_line({0, 0, 4, 0}));
}

TEST_F(ZlevsortRun, SplitIntoTwoContoursBelowOneAbove) {
  // Sub-level 1: a square 0..20; sub-level 2: two squares 8 wide inside it, 1 from its sides,
  // the right one (11..19) listed first. Both correspond to the outer square (rows enlarged by
  // r overlap), so the outer square's chain ends there with a split.
  const std::vector<P> outer = fine_square(0, 0, 0, 20, 2);
  const std::vector<P> right = fine_square(11, 1, 0, 8, 2);
  const std::vector<P> left = fine_square(1, 1, 0, 8, 2);
  struct Case {
    const char* radius;
    Bytes tab;
  };
  const Case cases[] = {
      // r = 1: both lower squares lie 1 from the outer one, nearer than the link reach
      // (sqrt(10) r): they are its branches, in nearest-centroid order right, left. One region;
      // its walk pops the last branch pushed first: outer, left, right.
      {" 1.0\r\n", tab_line({2, 10, 1, 1}) + tab_line({11, 19, 2, 1}) + tab_line({20, 28, 3, 1}) +
                       tab_line({0, 0, 4, 0})},
      // r = 0.1: no link; three chains, three regions (outer 1, right 2, left 3), in greedy
      // order from the outer square's end (0, 0): the left square's start (1, 1) is nearest.
      {" 0.1\r\n", tab_line({2, 10, 1, 1}) + tab_line({11, 19, 2, 3}) + tab_line({20, 28, 3, 2}) +
                       tab_line({0, 0, 4, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    std::vector<P> pts = outer;
    pts.insert(pts.end(), right.begin(), right.end());
    pts.insert(pts.end(), left.begin(), left.end());
    put("kvxcon.res", res_file(2.0f, pts));
    put("kvxcon.tab", tab_line({2, 10, 1}) + tab_line({11, 19, 2}) + tab_line({20, 28, 2}) +
                          tab_line({0, 0, 100000}));
    put("niveau.dat", c.radius);
    put("nocentre.tmp", "");
    const Outcome r = run();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(get("kvxt1.tab"), c.tab);
    std::vector<P> written = outer;
    written.insert(written.end(), left.begin(), left.end());
    written.insert(written.end(), right.begin(), right.end());
    EXPECT_EQ(get("kvxt1.res"), res_file(0.0f, written));
  }
}

TEST_F(ZlevsortRun, DecreasingTopZOrder) {
  // Three pockets with their contours at z 1, 3, 2 in one band: written 2, 3, 1.
  contours({square(0, 0, 1, 4), square(10, 0, 3, 4), square(20, 0, 2, 4)});
  put("nocentre.tmp", "");
  put("cheminz.tmp", "");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(get("kvxt1.tab"), tab_line({2, 6, 1, 2}) + tab_line({7, 11, 2, 3}) +
                                  tab_line({12, 16, 3, 1}) + tab_line({0, 0, 4, 0}));
}

TEST_F(ZlevsortRun, PreSplitRunWithNoPassWritesOneLevelEnd) {
  contours({square(0, 0, 0, 10)});
  put("fermcont.tmp", "");
  put("indice.dat", " 0\r\n");
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "###\n###\n");
  EXPECT_EQ(get("kvxt1.tab"), tab_line({0, 0, 1, 0}));
  EXPECT_EQ(get("kvxt1.res"), res_file(2.0f, {}));
}

TEST_F(ZlevsortRun, MissingInputIndexIsTheRunTimeErrorNamingIt) {
  contours({square(0, 0, 0, 10)});
  fs::remove(file("kvxcon.tab"));
  const Outcome r = run({"curve"});
  expect_run_time_error(r, "F6416: OPEN", "kvxcon.tab");
  EXPECT_FALSE(exists("curve"));
  EXPECT_FALSE(exists("kvxt1.tab"));
}

TEST_F(ZlevsortRun, MissingInputPointsIsTheRunTimeErrorNamingThem) {
  contours({square(0, 0, 0, 10)});
  fs::remove(file("kvxcon.res"));
  expect_run_time_error(run(), "F6416: OPEN", "kvxcon.res");
}

TEST_F(ZlevsortRun, MissingCentreKeyStopsBeforeTheScratchFile) {
  contours({square(0, 0, 0, 10)});
  expect_run_time_error(run(), "F6416: OPEN", "indice.dat");
  EXPECT_FALSE(exists("inter.tmp"));
}

TEST_F(ZlevsortRun, ResultIndexThatCannotBeCreatedStopsTheRun) {
  contours({square(0, 0, 0, 10)});
  put("nocentre.tmp", "");
  fs::create_directory(file("kvxt1.tab"));
  fs::create_directory(file("kvxt1.tab") / "keep");
  const Outcome r = run();
  EXPECT_NE(r.out.find("kvxt1.tab"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
  EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
}

// The clipping's own index, kvxt.tab, that cannot be created: the run stops naming it, as for the
// result index, instead of writing its lines to a unit that is not open.
TEST_F(ZlevsortRun, ClippedIndexThatCannotBeCreatedStopsTheRunNamingIt) {
  contours({square(0, 0, 0, 10)});
  put("nocentre.tmp", "");
  fs::create_directory(file("kvxt.tab"));
  fs::create_directory(file("kvxt.tab") / "keep");
  const Outcome r = run();
  EXPECT_NE(r.out.find("Fichier " + file("kvxt.tab").string()), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
  EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
  EXPECT_FALSE(exists("kvxt1.tab"));
}

TEST_F(ZlevsortRun, RefusesToRunAfterALeftOverErrorFile) {
  contours({square(0, 0, 0, 10)});
  put("nocentre.tmp", "");
  const Bytes left_over = " @(#)restloop\t1.4  1/2/98 KARVEX VERSION \"\r\n";
  put("erreur.tmp", left_over);
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("A previous error has been detected. Previous program was:\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
  EXPECT_EQ(get("erreur.tmp"), left_over);
  EXPECT_FALSE(exists("kvxt1.tab"));
}

}  // namespace
