// restloop run as a program up to and past its tested capacities: a reduced section of exactly
// 100,000 points is chained, one more stops the chaining phase; a border file longer than its
// list's region stops the curve-building phase. A fatal stop prints its report and the stop
// line, ends with exit code 0, appends the report to kvxerror.prg and leaves erreur.tmp (the
// identification stored when the first phase started) for the host; indice.dat is not written.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "programs/restloop/restloop_run_test_support.h"

namespace kvx::restloop {
namespace {

using testing::border_file;
using testing::Bytes;
using testing::chained;
using testing::curve_file;

const std::string kCentre3 = "@(#)centre3\t1.3  5/27/99 KARVEX";
const std::string kCentre3Pattern = "@\\(#\\)centre3\t1\\.3  5/27/99 KARVEX";

class CapacityRun : public testing::RestloopZone {
 protected:
  // Border mode on an empty 4 x 1 grid, one pass, no previous curve; bordx1 as given.
  void zone(float spacing, const Bytes& bordx1) const {
    tiles({}, {});
    put("decoupe.dat", " 2.5 4\n");
    put("matrice.dat", " 0.0 0.0 4 1 0 0\n");
    put("opt01", " " + std::to_string(spacing) + "\n");
    put("surf", " 0.5 1.0 0.1\n");
    put("nb_c.tmp", " 2\n");
    put("bord.tmp", "");
    put("c0", curve_file({}, 0.0f));
    put("residu.tmp", curve_file({}));
    put("bordx1", bordx1);
  }
  // The numbered fatal error report on the console and in the log, the stop line, exit code 0,
  // erreur.tmp left, no indice.dat.
  void expect_fatal_stop(const testkit::ProgramRun& r, const std::string& text,
                         const std::string& program) const {
    EXPECT_EQ(r.code, 0) << r.err;
    // On the console the first character of each formatted record is carriage control; the
    // date line shows whole.
    const std::string date =
        "[ 0-9][0-9]/[ 0-9][0-9]/[0-9]{4} - [ 0-9][0-9]:[ 0-9][0-9]:[ 0-9][0-9]";
    const std::string report = " \\*\\*\\* The following error\\(s\\) occurred \\*\\*\\*\n" + date +
                               "\nError number  100 : " + text + "\nin program : " + program +
                               "\nStop - Program terminated\\.\n";
    EXPECT_TRUE(std::regex_search(r.out, std::regex(report))) << r.out;
    const std::string log = get("kvxerror.prg");
    EXPECT_TRUE(std::regex_match(log, std::regex(date + "\r\n Error number  100 : " + text +
                                                 "\r\n in program : " + program + "\r\n")))
        << log;
    EXPECT_EQ(get("erreur.tmp"), " " + kCentre3 + "\r\n");
    EXPECT_FALSE(exists("indice.dat"));
  }
};

// n X-family points half a spacing apart along y = 0, z alternating 0 and 1: one curve through
// all of them (the point two lines on lies outside the search window), which no reduction
// thins, since every point lies 1 off the chord of its neighbours.
std::vector<Point3> zigzag(int n) {
  std::vector<Point3> p;
  for (int k = 0; k < n; ++k)
    p.push_back({0.5f * static_cast<float>(k), 0, static_cast<float>(k % 2)});
  return p;
}

// The section is the first half (all n points, code -1 for list 1 going up in x) and the start
// alone. Chaining starts at its last point (code -1), finds nothing at either end and counts
// the turned chain as closed: the points from the last back to the first, no closing point
// (the ends lie far apart); the first three points of its one range go straight on in the plane:
// orientation -1. The first and the last point gave their flags back and stay in residu.tmp.
TEST_F(CapacityRun, ReducedSectionOfOneHundredThousandPointsIsChained) {
  const std::vector<Point3> points = zigzag(100000);
  zone(0.5f, border_file(points));
  const testkit::ProgramRun r = run();
  expect_clean_end(r);
  std::vector<Point3> curve(points.rbegin(), points.rend());
  curve.push_back({99999, 99999, -1});
  EXPECT_EQ(get("c1"), chained(curve));
  EXPECT_EQ(get("residu.tmp"), curve_file({points.front(), points.back()}, 2.0f));
  EXPECT_EQ(get("indice.dat"), "           2\r\n");
}

TEST_F(CapacityRun, ReducedSectionOfOneMorePointStopsTheChaining) {
  zone(0.5f, border_file(zigzag(100001)));
  const testkit::ProgramRun r = run();
  expect_fatal_stop(r, "procedure lecture variable c", "@\\(#\\)chainage\t1\\.7  4/1/99 KARVEX");
}

// bordx1 fills list 1, whose region of the boundary store holds 249,999 points: the 250,000th
// stops the second phase. Before that phase no end of the protocol has run, so erreur.tmp stays.
TEST_F(CapacityRun, BorderFilePastItsListRegionStopsTheCurveBuilding) {
  std::vector<Point3> points;
  for (int k = 0; k < 250000; ++k) points.push_back({0.25f * static_cast<float>(k), 0, 0});
  zone(0.25f, border_file(points));
  const testkit::ProgramRun r = run();
  expect_fatal_stop(r, "procedure lecture_b variable seg",
                    "@\\(#\\)courbe9\t1\\.4  4/28/98 KARVEX");
  // The curve file holds the header written when the phase began; the residue is untouched.
  EXPECT_EQ(get("c1"), curve_file({}, 0.0f));
  EXPECT_EQ(get("residu.tmp"), curve_file({}));
}

// A fatal stop in a later pass leaves erreur.tmp as well. The first pass chains the n points of
// one zigzag into one curve; the second cuts it into pieces of at most two points (sec_max.dat),
// consecutive pieces sharing their end point: n - 1 pieces of two points and the last point
// alone, n pieces for a window table of 10,000 rows.
class PiecesOfTheNextPass : public CapacityRun {
 protected:
  testkit::ProgramRun run_two_passes(int n) {
    zone(0.5f, border_file(zigzag(n)));
    put("nb_c.tmp", " 3\n");
    put("sec_max.dat", " 2\n");
    return run();
  }
};

TEST_F(PiecesOfTheNextPass, UpToTheWindowTableRunThatPass) {
  const testkit::ProgramRun r = run_two_passes(10000);
  expect_clean_end(r);
  EXPECT_NE(r.out.find("NIV:    2 "), std::string::npos) << r.out;
  EXPECT_EQ(get("indice.dat"), "           3\r\n");
}

TEST_F(PiecesOfTheNextPass, OnePastTheWindowTableStopsThatPass) {
  const testkit::ProgramRun r = run_two_passes(10001);
  expect_fatal_stop(r, "procedure min_max variable t_fen", kCentre3Pattern);
  EXPECT_NE(r.out.find("NIV:    1 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("NIV:    2 "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kvx::restloop
