// Curve building of one pass on small hand-worked boundary lists: a three-point curve written as
// two half curves with their orientation codes, a pass where nothing starts, and the border
// files of edgematch in place of nibbling.
#include "programs/restloop/pass_curves.h"

#include <gtest/gtest.h>

#include "programs/restloop/restloop_test_support.h"
#include "progsvc/numio/numeric_io.h"

namespace kvx::restloop {
namespace {

using testing::Bytes;
using testing::curve_file;
using testing::point_record;
using testing::sequential;

class PassCurves : public testing::RestloopTest {
 protected:
  PassState state() {
    PassState s;
    s.params.tmp_dir = scratch_.root();
    s.params.residue = s.params.tmp_dir + "/residu.tmp";
    s.params.bordx1 = s.params.tmp_dir + "/bordx1";
    s.params.bordx2 = s.params.tmp_dir + "/bordx2";
    s.params.bordy1 = s.params.tmp_dir + "/bordy1";
    s.params.bordy2 = s.params.tmp_dir + "/bordy2";
    s.params.spacing = 1.0f;
    s.pass = 3;
    return s;
  }
  std::string run(PassState& s) {
    ::testing::internal::CaptureStdout();
    const std::string name = build_pass_curves(s);
    numio::reset_numio_for_tests();
    console_ = ::testing::internal::GetCapturedStdout();
    return name;
  }
  std::string console_;
};

// Three X-family points one spacing apart along y = 0. The first half runs 0 -> 1 -> 2 (code -1
// for list 1 going up in x); the second restarts at 0 and finds nothing (code +1). Both ends
// get their flags back (their previous points are not the start), and neither can start again.
const std::vector<Point3> kLine{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
const Bytes kLineCurves = curve_file(
    {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {99999, 99999, -1.0f}, {0, 0, 0}, {99999, 99999, 1.0f}},
    0.0f);
const Bytes kLineResidue = curve_file({{0, 0, 0}, {2, 0, 0}}, 2.0f);

TEST_F(PassCurves, SortedNibblingListsGiveTwoHalfCurvesWithOppositeCodes) {
  PassState s = state();
  s.boundary.list(1) = {{2, 0, 0}, {0, 0, 0}, {1, 0, 0}};  // sorted by x before building
  const std::string name = run(s);
  EXPECT_EQ(name, scratch_.root() + "/c2");
  EXPECT_EQ(read("c2"), kLineCurves);
  EXPECT_EQ(read("residu.tmp"), kLineResidue);
  EXPECT_EQ(s.params.curve_found, 1);
  EXPECT_NE(console_.find("NIV:    2     X1 X2 Y1 Y2 Z       2     -1     -1     -1      0"),
            std::string::npos)
      << console_;
}

TEST_F(PassCurves, NothingStartsLeavesTheHeaderAndEveryPointInTheResidue) {
  PassState s = state();
  // Neighbours (not isolated), but 2 apart across: no second point within w.
  s.boundary.list(1) = {{0, 0, 0}, {1, 2, 0}};
  run(s);
  EXPECT_EQ(read("c2"), curve_file({}, 0.0f));
  EXPECT_EQ(read("residu.tmp"), curve_file({{0, 0, 0}, {1, 2, 0}}, 2.0f));
  EXPECT_EQ(s.params.curve_found, 0);
}

TEST_F(PassCurves, BorderFilesReplaceTheNibblingLists) {
  PassState s = state();
  s.params.border_files = true;
  s.boundary.list(3) = {{0, 0, 0}, {0, 1, 0}};  // ignored in border mode
  Bytes recs;
  for (const Point3& p : kLine) recs += point_record(p);
  write("bordx1", sequential(recs));
  run(s);
  EXPECT_EQ(read("c2"), kLineCurves);
  EXPECT_EQ(read("residu.tmp"), kLineResidue);
}

TEST_F(PassCurves, MissingBorderFilesGiveEmptyLists) {
  PassState s = state();
  s.params.border_files = true;
  s.boundary.list(1) = kLine;
  run(s);
  EXPECT_EQ(read("c2"), curve_file({}, 0.0f));
  EXPECT_EQ(read("residu.tmp"), curve_file({}, 2.0f));
}

TEST_F(PassCurves, CurveTurningIntoTheOtherFamilyKeepsItsCode) {
  // X points climbing along the diagonal turn into list 4 (Y ends) at the top.
  PassState s = state();
  s.boundary.list(1) = {{0, 0, 0}, {1, 0.6f, 0}};
  s.boundary.list(4) = {{1.5f, 1.4f, 0}, {2.5f, 2.4f, 0}};
  run(s);
  const Bytes c = read("c2");
  // First half: (0,0) (1,0.6) then (1.5,1.4) from list 4 and its list neighbour (2.5,2.4).
  EXPECT_EQ(c.substr(0, 1 + 10 + 14 * 4),
            curve_file({{0, 0, 0}, {1, 0.6f, 0}, {1.5f, 1.4f, 0}, {2.5f, 2.4f, 0}}, 0.0f)
                .substr(0, 1 + 10 + 14 * 4));
  EXPECT_NE(c.find(point_record({99999, 99999, -1.0f})), std::string::npos);
}

}  // namespace
}  // namespace kvx::restloop

namespace kvx::restloop {
namespace {

class PassCurveLimits : public testing::RestloopTest {};

TEST_F(PassCurveLimits, BorderFileLongerThanItsListRegionIsFatal) {
  Bytes recs;
  for (int i = 0; i < kBorderListCapacity[2] + 1; ++i)
    recs += testing::point_record({static_cast<float>(i), 0, 0});
  write("bordy1", testing::sequential(recs));
  RunParameters p;
  p.bordx1 = scratch_.root() + "/bordx1";
  p.bordx2 = scratch_.root() + "/bordx2";
  p.bordy1 = scratch_.root() + "/bordy1";
  p.bordy2 = scratch_.root() + "/bordy2";
  expect_fatal_100(
      [&] {
        BoundaryLists lists;
        lecture_b(p, lists);
      },
      "procedure lecture_b variable seg");
}

}  // namespace
}  // namespace kvx::restloop
