// The profile writers, polyline thinning and the profile file's bytes.
#include "kernels/envelope/profile_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernels/envelope/profile_file.h"
#include "kernels/envelope/tool_constants.h"
#include "progsvc/numio/numeric_io.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace kvx::envelope {
namespace {

ProfilePoints points_of(std::initializer_list<std::pair<float, float>> p) {
  ProfilePoints r;
  for (auto [s, h] : p) {
    r.s.push_back(s);
    r.h.push_back(h);
  }
  return r;
}

TEST(ChordDistance, LevelChordGivesTheHeightDifferenceElseTheDistanceToTheLine) {
  // |y2 - y1| < 0.001: (y - y1)^2, whatever x.
  EXPECT_FLOAT_EQ(measure_sqdist_to_chord(0, 1, 10, 1.0009f, 50, 3), 4.0f);
  // The line y = x through (0, 0) and (1, 1): (1, 0) lies at 1/sqrt(2).
  EXPECT_NEAR(measure_sqdist_to_chord(0, 0, 1, 1, 1, 0), 0.5f, 1e-6);
  // A vertical chord: the horizontal distance.
  EXPECT_NEAR(measure_sqdist_to_chord(2, 0, 2, 5, 5, 1), 9.0f, 1e-5);
}

TEST(ThinPolyline, FlatProfileKeepsEveryTenthPointThenEveryTenthOfThose) {
  const WriterConstants w = WriterConstants::stock();
  ProfilePoints p;
  for (int i = 0; i <= 200; ++i) {
    p.s.push_back(0.5f * static_cast<float>(i));
    p.h.push_back(3.0f);
  }
  thin_polyline(p, 0.01f, 2.0f, w.thin_run_limit, w.thin_turn_test);
  ASSERT_EQ(p.size(), 21u);
  for (std::size_t k = 0; k < p.size(); ++k) EXPECT_EQ(p.s[k], 5.0f * static_cast<float>(k));
  thin_polyline(p, 0.05f, 100.0f, w.thin_run_limit, w.thin_turn_test);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p.s[0], 0.0f);
  EXPECT_EQ(p.s[1], 50.0f);
  EXPECT_EQ(p.s[2], 100.0f);
}

TEST(ThinPolyline, KeepsTurnsAndMarksAndLeavesShortLinesAlone) {
  const WriterConstants w = WriterConstants::stock();
  // A roof: the turn at its ridge is kept.
  ProfilePoints roof = points_of({{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}});
  thin_polyline(roof, 0.01f, 2.0f, w.thin_run_limit, w.thin_turn_test);
  ASSERT_EQ(roof.size(), 3u);
  EXPECT_EQ(roof.s[1], 2.0f);
  // A repeated point (zero position step) gives no turn (NaN compares false) and is dropped.
  ProfilePoints twice = points_of({{0, 1}, {1, 1}, {1, 1}, {2, 1}});
  thin_polyline(twice, 0.01f, 2.0f, w.thin_run_limit, w.thin_turn_test);
  EXPECT_EQ(twice.size(), 2u);
  ProfilePoints one = points_of({{0, 1}});
  thin_polyline(one, 0.01f, 2.0f, w.thin_run_limit, w.thin_turn_test);
  EXPECT_EQ(one.size(), 1u);
}

TEST(WriteProfileLine, TrimsNoMaterialEndsReversesAndDropsShortLines) {
  const Capacities caps = Capacities::stock();
  const WriterConstants w = WriterConstants::stock();
  const ProfilePoints p = points_of({{0, 99999}, {1, 99999}, {2, 0}, {3, 1}, {4, 0}, {5, -99999}});
  const ProfileLine line = write_profile_line(7.0f, 0, p, 0.1f, 100.0f, caps, w);
  ASSERT_TRUE(line.written);
  EXPECT_EQ(line.t, 7.0f);
  ASSERT_EQ(line.points.size(), 3u);
  EXPECT_EQ(line.points.s[0], 2.0f);
  EXPECT_EQ(line.points.s[2], 4.0f);
  const ProfileLine back = write_profile_line(7.0f, -1, p, 0.1f, 100.0f, caps, w);
  ASSERT_EQ(back.points.size(), 3u);
  EXPECT_EQ(back.points.s[0], 4.0f);
  EXPECT_EQ(back.points.s[2], 2.0f);
  EXPECT_FALSE(write_profile_line(7.0f, 0, points_of({{0, 99999}, {1, 5}, {2, 99999}}), 0.1f,
                                  100.0f, caps, w)
                   .written);
}

// A line of two level segments with a step of 2 at s = 5.
LineSweep step_line() {
  LineSweep sweep;
  sweep.segments = {{0.0f, 0.0f, 5.0f, 0.0f}, {5.0f, 2.0f, 10.0f, 2.0f}};
  return sweep;
}

TEST(GridWriter, SamplesFromTheStartEveryStepUpToTheWidenedEnd) {
  const ToolConstants tool = derive_stock_tool(1.0f, 0.0f, 0.0f, true);
  LineSweep sweep = step_line();
  WriterCall call{3.0f, 1.0f, 3.0f, 0.1f, 0.5f, -7.0f, false};
  const ProfileLine line =
      grid_writer(sweep, tool.kernel, Capacities::stock(), WriterConstants::stock(), call);
  ASSERT_TRUE(line.written);
  ASSERT_EQ(line.points.size(), 5u);  // 1, 1.5, ..., 3 (3.5 lies beyond 3.02)
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(line.points.s[k], 1.0f + 0.5f * static_cast<float>(k));
    EXPECT_EQ(line.points.h[k], 0.0f);
  }
  EXPECT_EQ(call.start, 1.0f - 0.02f);
  EXPECT_EQ(call.end, 3.0f + 0.02f);
  // Nothing reaches a line beyond the segments: every sample is the no-material height.
  LineSweep empty;
  WriterCall far{3.0f, 20.0f, 21.0f, 0.1f, 0.5f, -7.0f, false};
  const ProfileLine none =
      grid_writer(empty, tool.kernel, Capacities::stock(), WriterConstants::stock(), far);
  ASSERT_EQ(none.points.size(), 3u);
  for (float h : none.points.h) EXPECT_EQ(h, -7.0f);
}

TEST(AdaptiveWriter, AStepHigherThanOneIsRefinedDownToASpanOf0_01) {
  const ToolConstants tool = derive_stock_tool(1.0f, 0.0f, 0.0f, false);
  LineSweep sweep = step_line();
  WriterCall call{3.0f, 0.0f, 10.0f, 0.1f, 100.0f, -7.0f, false};
  const ProfileLine line =
      adaptive_writer(sweep, tool.kernel, Capacities::stock(), WriterConstants::stock(), call);
  ASSERT_TRUE(line.written);
  bool refined = false;
  for (std::size_t k = 0; k + 1 < line.points.size(); ++k) {
    EXPECT_LT(line.points.s[k], line.points.s[k + 1]);
    if (line.points.h[k] == 0.0f && line.points.h[k + 1] == 2.0f) {
      EXPECT_LE(line.points.s[k + 1] - line.points.s[k], 0.01f);
      EXPECT_LE(line.points.s[k], 5.0f);
      EXPECT_GE(line.points.s[k + 1], 5.0f);
      refined = true;
    }
  }
  EXPECT_TRUE(refined);
  EXPECT_EQ(line.points.s.front(), 0.0f);
}

TEST(AdaptiveWriter, SkinSamplesBeyondTheWidenedEndAreTrimmedAndAFlatLineKeepsEveryHundredth) {
  // No record reaches the line: every sample is the no-material height. The skin writer steps
  // 0.2 with a midpoint (a sample every 0.1) up to end + 1; the samples beyond end + 0.02 are
  // marked and trimmed, and the output thinning keeps every hundredth point of the flat run.
  const ToolConstants tool = derive_skin_tool(1.0f);
  LineSweep empty;
  WriterCall call{3.0f, 0.0f, 30.0f, 0.05f, 100.0f, -7.0f, false};
  const ProfileLine line =
      adaptive_writer(empty, tool.kernel, Capacities::skin(), WriterConstants::skin(), call);
  ASSERT_TRUE(line.written);
  ASSERT_GE(line.points.size(), 3u);
  EXPECT_EQ(line.points.s.front(), 0.0f);
  EXPECT_LE(line.points.s.back(), 30.02f);
  EXPECT_GT(line.points.s.back(), 29.8f);
  for (float h : line.points.h) EXPECT_EQ(h, -7.0f);
  EXPECT_NEAR(line.points.s[1] - line.points.s[0], 10.0f, 1e-3);
  // The stock writer keeps its samples up to end + 1.
  LineSweep empty2;
  WriterCall stock{3.0f, 0.0f, 30.0f, 0.1f, 100.0f, -7.0f, false};
  const ProfileLine s =
      adaptive_writer(empty2, tool.kernel, Capacities::stock(), WriterConstants::stock(), stock);
  EXPECT_GT(s.points.s.back(), 30.5f);
}

TEST(AdaptiveWriter, SkinForwardStepFollowsTheLastAcceptedInterval) {
  // A step in the line: the skin writer refines the step down to an interval of 0.0125 (one
  // halving finer than the stock writer's base step allows), then steps on from there.
  const ToolConstants tool = derive_skin_tool(1.0f);
  LineSweep sweep = step_line();
  WriterCall call{3.0f, 0.0f, 10.0f, 0.05f, 100.0f, -7.0f, false};
  const ProfileLine line =
      adaptive_writer(sweep, tool.kernel, Capacities::skin(), WriterConstants::skin(), call);
  ASSERT_TRUE(line.written);
  bool refined = false;
  for (std::size_t k = 0; k + 1 < line.points.size(); ++k) {
    EXPECT_LT(line.points.s[k], line.points.s[k + 1]);
    if (line.points.h[k] == 0.0f && line.points.h[k + 1] == 2.0f) {
      EXPECT_LE(line.points.s[k + 1] - line.points.s[k], 0.0126f);
      refined = true;
    }
  }
  EXPECT_TRUE(refined);
}

// Bytes from hexadecimal text; blanks are ignored.
std::string hex_bytes(std::string_view hex) {
  std::string out;
  std::string digits;
  for (char c : hex) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      out += static_cast<char>(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  return out;
}

class ProfileFileBytes : public testkit::ScratchDirTest {
 protected:
  void TearDown() override {
    numio::reset_numio_for_tests();
    testkit::ScratchDirTest::TearDown();
  }
};

TEST_F(ProfileFileBytes, OneLineOfThreePointsIs62Bytes) {
  const std::string name = path("brut.usi");
  create_profile_file(20, name, 1.0f, 0);
  ProfileLine line;
  line.written = true;
  line.t = 2.0f;
  line.points.s = {0.0f, 1.0f, 2.0f};
  line.points.h = {0.5f, -1.0f, 0.0f};
  write_profile_records(20, line);
  ProfileLine left_out;
  write_profile_records(20, left_out);
  numio::close(20);
  // 4B | 08 [1.0f][0] 08 | 04 [2.0f] 04 | 3 x (08 [s][h] 08) | 0C [99999.0f x2][99999] 0C | 82
  const std::string expected = hex_bytes(
      "4B 08 0000803F 00000000 08 04 00000040 04 "
      "08 00000000 0000003F 08 08 0000803F 000080BF 08 08 00000040 00000000 08 "
      "0C 804FC347 804FC347 9F860100 0C 82");
  EXPECT_EQ(expected.size(), 62u);
  EXPECT_EQ(testkit::read_file(name), expected);
}

}  // namespace
}  // namespace kvx::envelope
