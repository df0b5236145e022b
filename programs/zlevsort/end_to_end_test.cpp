// End-to-end tests of zlevsort: the real executable runs in a temporary work zone ($TMP, the
// zone and ?CFG all that directory, units mm, no tool parameters: one band from the highest Z + 1
// to the lowest - 1) with its standard input held open. Files are compared with bytes written
// out here from the formats:
//   .res  16-byte records: x, y, z REAL (little-endian) and 4 zero bytes; record 1 the header
//   .tab  list-directed INTEGER lines: a blank, each value in 11 columns after a blank, CR LF
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

const std::string kStamp = "@(#)zlevsort\t1.19  10/4/99 KARVEX VERSION \"";

struct P {
  float x, y, z;
};

Bytes word(float v) {
  Bytes s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
Bytes record(const P& p) { return word(p.x) + word(p.y) + word(p.z) + Bytes(4, '\0'); }
Bytes res_file(float header, const std::vector<P>& points) {
  Bytes s = word(header) + Bytes(12, '\0');
  for (const P& p : points) s += record(p);
  return s;
}
Bytes tab_line(const std::vector<std::int32_t>& values) {
  Bytes s = " ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += " ";
    const std::string v = std::to_string(values[i]);
    s += std::string(11 - v.size(), ' ') + v;
  }
  return s + "\r\n";
}
std::vector<P> square(float x, float y, float z, float side) {
  return {{x, y, z}, {x + side, y, z}, {x + side, y + side, z}, {x, y + side, z}, {x, y, z}};
}

using kvx::testkit::read_file;
using kvx::testkit::write_file;
using Outcome = kvx::testkit::ProgramRun;

class ZlevsortRun : public kvx::testkit::ScratchDirTest {
 protected:
  fs::path file(const std::string& name) const { return zone_ / name; }
  void put(const std::string& name, const Bytes& bytes) const { write_file(file(name), bytes); }
  Bytes get(const std::string& name) const { return read_file(file(name)); }
  bool exists(const std::string& name) const { return fs::exists(file(name)); }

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

  const fs::path zone_ = scratch_.make_dir("zone");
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
