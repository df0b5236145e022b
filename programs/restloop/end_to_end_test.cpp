// restloop run as a program in a temporary work zone (only KVXTMPDIR set): a pass that starts no
// curve, border-file passes up to the maximum pass counter, the first pass from the argument, a
// bad argument, and a failing pass that leaves erreur.tmp.
#include <gtest/gtest.h>

#include <string>

#include "programs/restloop/restloop_run_test_support.h"

namespace kvx::restloop {
namespace {

using testing::Bytes;
using testing::chained;
using testing::curve_file;
using testing::point_record;
using testing::sequential;

class RestloopRun : public testing::RestloopZone {
 protected:
  // A 4 x 1 grid of side 10 without tiles, spacing 1, R = 1, a previous curve along y = 5.
  void zone(const std::string& previous = "c0") const {
    const testing::FamilyFiles none = testing::family_files({});
    for (const char* f : {"x", "y"}) {
      put(std::string("rec") + f + ".res", none.rec);
      put(std::string("base") + f + ".res", none.base);
      put(std::string("bcar") + f + ".rec", none.bcar);
      put(std::string("carreau") + f + ".rec", none.carreau);
    }
    put("decoupe.dat", " 2.5 4\n");
    put("matrice.dat", " 0.0 0.0 4 1 0 0\n");
    put("opt01", " 1.0\n");
    put("surf", " 0.5 1.0 0.1\n");
    put(previous, curve_file({{12, 5, 0}, {18, 5, 0}, testing::kMarker}, 0.0f));
    put("residu.tmp", curve_file({}));
  }
};

TEST_F(RestloopRun, PassWithoutCurvesEndsTheLoopAtOnce) {
  zone();
  const testkit::ProgramRun r = run();
  expect_clean_end(r);
  EXPECT_NE(r.out.find("INIT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("NIV:    1     X1 X2 Y1 Y2 Z      -1     -1     -1     -1      0"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(get("c1"), chained({}));
  EXPECT_EQ(get("residu.tmp"), curve_file({}, 2.0f));
  EXPECT_EQ(get("indice.dat"), "           2\r\n");
}

TEST_F(RestloopRun, BorderFilePassesRunUpToTheMaximumPassCounter) {
  zone();
  put("bord.tmp", "");
  put("nb_c.tmp", " 3\n");
  put("bordx1",
      sequential(point_record({0, 0, 0}) + point_record({1, 0, 0}) + point_record({2, 0, 0})));
  const testkit::ProgramRun r = run();
  expect_clean_end(r);
  // The half curves 0 -> 1 -> 2 and 0 reduce to one section (2, 0, 0) - (0, 0, 0), closed
  // within the join limit 5: its start written again, orientation +1 (two points).
  const Bytes curves = chained({{2, 0, 0}, {0, 0, 0}, {2, 0, 0}, {99999, 99999, 1}});
  EXPECT_EQ(get("c1"), curves);
  EXPECT_EQ(get("c2"), curves);
  EXPECT_FALSE(exists("c3"));
  EXPECT_EQ(get("residu.tmp"), curve_file({{0, 0, 0}, {2, 0, 0}}, 2.0f));
  EXPECT_EQ(get("indice.dat"), "           3\r\n");
}

TEST_F(RestloopRun, ArgumentGivesTheFirstPass) {
  zone("c3");
  const testkit::ProgramRun r = run({"5", "ignored"});
  expect_clean_end(r);
  EXPECT_EQ(get("c4"), chained({}));
  EXPECT_EQ(get("indice.dat"), "           5\r\n");
}

TEST_F(RestloopRun, NonIntegerArgumentIsARunTimeError) {
  zone();
  const testkit::ProgramRun r = run({"abc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("run-time error"), std::string::npos) << r.err;
}

// A missing previous curve file stops the first pass with the run-time error; erreur.tmp stays
// for the host and indice.dat is not written.
TEST_F(RestloopRun, MissingPreviousCurvesStopTheRunWithErreurTmpLeft) {
  zone("c7");
  const testkit::ProgramRun r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(exists("erreur.tmp"));
  EXPECT_FALSE(exists("indice.dat"));
}

}  // namespace
}  // namespace kvx::restloop
