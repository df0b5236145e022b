// The per-line set-up, the compaction and the active lists, the envelope kernels, and the stops
// of the lists.
#include "kernels/envelope/envelope_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernels/envelope/envelope_test_support.h"
#include "progsvc/numio/text_records.h"

namespace kvx::envelope {
namespace {

// Checks hand-made lines of a few records against heights, counts and slot positions worked out by
// hand, and checks the stops by running the sweep one record past a limit. Records pass through
// the per-line set-up first, because the compaction and the list rebuilds work from the totals it
// stores and expect oriented segments. Some tests then call compaction and list rebuild directly,
// in that order, since the lists are drawn from the active front that the compaction forms; others
// go through keep_windows or envelope_height, which choose the steps from the window ends.
const WriterConstants kStockWriter = WriterConstants::stock();
const Capacities kStockCaps = Capacities::stock();

EnvelopeTool ball_tool() { return derive_stock_tool(0.96f, 0.0f, 0.0f, true).kernel; }

// A line with these records, set up at range [0, 100].
LineSweep line_of(std::vector<Segment> segments, std::vector<CircleSection> circles) {
  // The records must be in place before the set-up, which takes the totals from the store sizes.
  // The widened range is written to the two locals and discarded, and debug is off so that no
  // set-up record mixes with the output of a stop. The method stays at its default, indexed.
  LineSweep sweep;
  sweep.segments = std::move(segments);
  sweep.circles = std::move(circles);
  float start = 0.0f, end = 100.0f;
  start_line_sweep(sweep, 0.0f, start, end, kStockWriter, false);
  return sweep;
}

TEST(EnvelopeKernels, TableOfExamples) {
  const EnvelopeTool ball = ball_tool();
  // The torus expectations below are worked out from R2 3 and rs 1.04, so the two assertions end
  // the test if the derivation gives other values.
  const EnvelopeTool torus = derive_stock_tool(1.0f, 4.0f, 0.0f, true).kernel;  // R2 3, rs 1.04
  ASSERT_FLOAT_EQ(torus.R2, 3.0f);
  ASSERT_FLOAT_EQ(torus.rs, 1.04f);
  // The kernel adds 0.000004 under the root, so a ball of radius 1 reaches about 1.000002 at its
  // centre. At the rim, where dx equals the radius, only the lift is left: sqrt(0.000004) = 0.002.
  const float root = std::sqrt(1.000004f);
  struct Case {
    std::vector<Segment> segments;
    std::vector<CircleSection> circles;
    EnvelopeTool tool;
    float s;
    float lower, upper;
    const char* why;
  };
  // Segments are written a, za, b, zb, and circles p, zc, radius, d2. For example, {10, 1, 20, 3}
  // at 15 gives 1 + 2 * 5 / 10 = 2. In the torus corner case dx is 3.5, which is 0.5 past R2,
  // hence the 0.25 taken from rs squared. With d2 = 4 and dx = 0 the sum 4 is within R2 squared =
  // 9, so the flat part still applies.
  const Case cases[] = {
      {{}, {}, ball, 10, 99999, -99999, "no record: the no-record heights"},
      {{{10, 1, 20, 3}}, {}, ball, 15, 2, 2, "inside a segment: interpolated"},
      {{{20, 3, 10, 1}}, {}, ball, 12.5f, 1.5f, 1.5f, "a reversed segment is oriented"},
      {{{10, 1, 10.0005f, 3}}, {}, ball, 10.0002f, 3, 3, "shorter than 0.001: the larger"},
      {{{10, 1, 10, 3}}, {}, ball, 10, 3, 3, "vertical: the larger height in both envelopes"},
      {{{10, 1, 20, 3}}, {}, ball, 20.0005f, 3, 3, "0.0005 beyond b: zb"},
      {{{10, 1, 20, 3}}, {}, ball, 9.9995f, 1, 1, "0.0005 before a: za"},
      {{{10, 1, 20, 3}}, {}, ball, 20.002f, 99999, -99999, "0.002 beyond b: nothing"},
      {{{10, 1, 20, 3}, {14, 0, 16, 5}}, {}, ball, 15, 2, 2.5f, "least and greatest"},
      {{}, {{10, 5, 1, 0}}, ball, 10, 5 - root, 5 + root, "ball at its centre"},
      {{}, {{10, 5, 1, 0}}, ball, 11, 5 - 0.002f, 5 + 0.002f, "ball at its rim"},
      {{}, {{10, 5, 1, 0}}, ball, 11.001f, 99999, -99999, "ball beyond its rim"},
      {{{0, 3, 20, 3}}, {{10, 5, 1, 0}}, ball, 10, 3, 5 + root, "segment under a ball"},
      {{}, {{10, 5, 1.04f, 0}}, torus, 10, 5 - 1.04f, 5 + 1.04f, "torus on its axis"},
      {{}, {{10, 5, 1.04f, 0}}, torus, 13, 5 - 1.04f, 5 + 1.04f, "torus: flat within 3"},
      {{}, {{10, 5, 1.04f, 4}}, torus, 10, 5 - 1.04f, 5 + 1.04f, "plane 2 from the axis"},
      {{},
       {{10, 5, 1.04f, 0}},
       torus,
       13.5f,
       5 - std::sqrt(1.04f * 1.04f - 0.25f),
       5 + std::sqrt(1.04f * 1.04f - 0.25f),
       "torus corner"},
      {{}, {{10, 5, 1.04f, 0}}, torus, 14.039f, 99999, -99999, "torus beyond K = 4.038"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each mode gets its own line, because an evaluation reorders the stores and moves the
    // windows. Both window ends are unset here, so the single sample triggers the compaction and
    // both list rebuilds.
    LineSweep lower = line_of(c.segments, c.circles);
    LineSweep upper = line_of(c.segments, c.circles);
    EXPECT_FLOAT_EQ(envelope_height(lower, c.tool, kStockCaps, kStockWriter, c.s, false), c.lower);
    EXPECT_FLOAT_EQ(envelope_height(upper, c.tool, kStockCaps, kStockWriter, c.s, true), c.upper);
  }
}

TEST(LineSweepSetUp, WidensTheRangeAndResetsTheWindows) {
  LineSweep sweep;
  // Stored with b before a, so the set-up has to exchange the ends.
  sweep.segments = {{5, 1, 2, 0}};
  sweep.circles = {{1, 1, 1, 0}};
  // Leftovers of an earlier line: a sweep can be used again only if the set-up clears its window
  // end and its list.
  sweep.coarse_end = 7;
  sweep.segment_list = {3};
  float start = 10.0f, end = 20.0f;
  const LineStart st = start_line_sweep(sweep, 3.0f, start, end, WriterConstants::skin(), false);
  EXPECT_FLOAT_EQ(st.s, 10.0f);
  // Taken from the end as passed in, 20 + 1; the widened end would give 21.02.
  EXPECT_FLOAT_EQ(st.upper_bound, 21.0f);
  EXPECT_FLOAT_EQ(start, 9.98f);
  EXPECT_FLOAT_EQ(end, 20.02f);
  EXPECT_FLOAT_EQ(st.base_step, 0.2f);
  EXPECT_FLOAT_EQ(st.chord_tolerance2, 0.000025f);
  EXPECT_FLOAT_EQ(st.fine_width, 3.0f);
  EXPECT_FLOAT_EQ(st.coarse_width, 50.0f);
  EXPECT_EQ(sweep.segments[0].a, 2.0f);
  EXPECT_EQ(sweep.segments[0].za, 0.0f);
  EXPECT_EQ(sweep.segment_total, 1);
  EXPECT_EQ(sweep.circle_total, 1);
  EXPECT_EQ(sweep.coarse_end, kWindowUnset);
  EXPECT_EQ(sweep.fine_end, kWindowUnset);
  EXPECT_TRUE(sweep.segment_list.empty());
}

TEST(Compaction, DropsRecordsBehindAndMovesNearOnesToTheFront) {
  LineSweep sweep = line_of({{0, 0, 1, 0},      // behind s - 2 = 8: dropped
                             {100, 0, 101, 0},  // beyond s + 52: kept, not active
                             {20, 0, 30, 0},    // near
                             {5, 0, 8.5f, 0}},  // ends within 2 behind: near
                            {});
  // The window reaches from 10 - 2 = 8 to 10 + 50 + 2 = 62. The record moved into slot 0 has to be
  // tested in its turn, otherwise the segment from 5 to 8.5 would not be counted as active.
  compact_segments(sweep, 10.0f, 50.0f);
  EXPECT_FLOAT_EQ(sweep.coarse_end, 60.02f);
  EXPECT_EQ(sweep.segment_total, 3);
  EXPECT_EQ(sweep.segment_active, 2);
  // The dropped record was replaced by the last one, which is near: it moved to the front.
  EXPECT_EQ(sweep.segments[0].a, 5.0f);
  EXPECT_EQ(sweep.segments[1].a, 20.0f);
  EXPECT_EQ(sweep.segments[2].a, 100.0f);
}

TEST(Compaction, CircleMarginsWidenByTheTorusReach) {
  LineSweep sweep = line_of({}, {{4, 0, 1, 0}, {61, 0, 1, 0}});
  // The circle's own radius counts towards its reach: the one at 4 ends at 4 + 1 = 5, exactly on
  // the low margin, and is kept. With R2 0 the same end lies below 8 and the circle is dropped.
  compact_circles(sweep, 3.0f, 10.0f, 50.0f, 100);  // low 5, high 65
  EXPECT_EQ(sweep.circle_total, 2);
  EXPECT_EQ(sweep.circle_active, 2);
  LineSweep ball = line_of({}, {{4, 0, 1, 0}, {61, 0, 1, 0}});
  compact_circles(ball, 0.0f, 10.0f, 50.0f, 100);  // low 8, high 62
  EXPECT_EQ(ball.circle_total, 1);
  EXPECT_EQ(ball.circle_active, 1);
  LineSweep negative = line_of({}, {{4, 0, 1, 0}, {61, 0, 1, 0}});
  compact_circles(negative, -3.0f, 10.0f, 50.0f, 100);  // a ball: the same margins
  EXPECT_EQ(negative.circle_total, 1);
}

// The segment list marks the vacated copy of a record it drops, so that the next compaction
// drops it instead of listing it twice.
TEST(ActiveLists, SegmentListMarksTheVacatedCopy) {
  LineSweep sweep = line_of({{0, 0, 8.5f, 0}, {9, 0, 20, 0}, {10, 0, 30, 0}}, {});
  compact_segments(sweep, 10.0f, 50.0f);
  ASSERT_EQ(sweep.segment_active, 3);
  // The end at 8.5 passes the compaction margin of 8 but not the tighter list margin of 8.9, so
  // the record is active first and leaves only here.
  lpoint(sweep, 10.0f, 3.0f, 100);  // low 8.9: record 0 leaves
  EXPECT_FLOAT_EQ(sweep.fine_end, 13.02f);
  EXPECT_EQ(sweep.segment_active, 2);
  EXPECT_EQ(sweep.segment_list.size(), 2u);
  // The last active segment, 10 to 30, was moved into slot 0. Without the mark, slot 2 would still
  // hold a valid copy and the compaction below would count three records instead of two.
  EXPECT_EQ(sweep.segments[2].b, kWindowUnset);
  compact_segments(sweep, 10.0f, 50.0f);
  EXPECT_EQ(sweep.segment_total, 2);
  EXPECT_EQ(sweep.segment_active, 2);
}

// The circle list does not mark the vacated copy: after the next compaction the moved record is
// active twice. The counts grow, the envelope does not change.
TEST(ActiveLists, CircleListLeavesADuplicateForTheNextCompaction) {
  // The first circle ends at 7 + 1 = 8, just on the compaction margin, so it is active until the
  // list rebuild with its margin of 8.9.
  LineSweep sweep = line_of({}, {{7, 0, 1, 0}, {12, 5, 1, 0}, {11, 3, 1, 0}});
  compact_circles(sweep, 0.0f, 10.0f, 50.0f, 100);
  ASSERT_EQ(sweep.circle_active, 3);
  cer(sweep, 0.0f, 10.0f, 3.0f, 100);  // low 8.9: the first leaves, the last takes its place
  EXPECT_EQ(sweep.circle_active, 2);
  ASSERT_EQ(sweep.circle_list.size(), 2u);
  // The slots now hold the circles at 11, 12 and 11. With R2 10 the margins are -2 and 72, so all
  // three stay and become active.
  compact_circles(sweep, 10.0f, 10.0f, 50.0f, 100);
  EXPECT_EQ(sweep.circle_total, 3);
  EXPECT_EQ(sweep.circle_active, 3);
  int copies = 0;
  for (std::int64_t i = 0; i < sweep.circle_active; ++i) copies += sweep.circles[i].p == 11.0f;
  EXPECT_EQ(copies, 2);
  cer(sweep, 0.0f, 10.0f, 3.0f, 100);
  EXPECT_EQ(sweep.circle_list.size(), 3u);
  // The literal kernel reads the store through the list directly, so no listed copies are needed.
  // The circle at 12 touches the sample with its rim only, at about 5 - 0.002, and the second copy
  // at 11 repeats the height of the first.
  EXPECT_FLOAT_EQ(eval_lower_spheres(sweep, ball_tool(), 11.0f, kNoLowerHeight),
                  3.0f - std::sqrt(1.000004f));
}

TEST(ActiveLists, WindowUpkeepFollowsTheWindowEnds) {
  const EnvelopeTool ball = ball_tool();
  LineSweep sweep = line_of({{0, 1, 200, 1}}, {});
  keep_windows(sweep, ball, kStockCaps, kStockWriter, 0.0f);
  EXPECT_FLOAT_EQ(sweep.coarse_end, 50.02f);
  EXPECT_FLOAT_EQ(sweep.fine_end, 3.02f);
  // 3.0 is still short of the fine end 3.02, so nothing is rebuilt; a rebuild would have moved the
  // end to 6.02.
  keep_windows(sweep, ball, kStockCaps, kStockWriter, 3.0f);  // within both
  EXPECT_FLOAT_EQ(sweep.fine_end, 3.02f);
  keep_windows(sweep, ball, kStockCaps, kStockWriter, 3.5f);  // lists only
  EXPECT_FLOAT_EQ(sweep.fine_end, 6.52f);
  EXPECT_FLOAT_EQ(sweep.coarse_end, 50.02f);
  // Beyond the coarse end 50.02, so the compaction runs and the lists are rebuilt with it, both
  // from the new sample.
  keep_windows(sweep, ball, kStockCaps, kStockWriter, 51.0f);  // both
  EXPECT_FLOAT_EQ(sweep.coarse_end, 101.02f);
  EXPECT_FLOAT_EQ(sweep.fine_end, 54.02f);
}

class ListLimitTest : public testing::EnvelopeStopTest {
 protected:
  static std::string items(const char* name, std::int32_t count) {
    std::string r;
    for (const std::string& rec :
         numio::list_records({name, count, "to many points call your support"})) {
      // The first character of each formatted record is left out of the comparison. A record must
      // therefore not be empty, since substr(1) throws on an empty string.
      r += rec.substr(1);
    }
    return r;
  }
  void expect_stop(const testing::StopRun& r, const char* name, std::int32_t count,
                   const char* text) {
    // A stop ends with code 0, so the code alone does not tell which limit was hit; the item name,
    // the count and the report text do. A body that returns without a stop gives 99, as in the
    // set-up test below.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(items(name, count)), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "to many points"), 1) << r.out;
    // The line end is part of the match, so a longer text that merely begins with the expected one
    // does not pass.
    EXPECT_NE(r.report.find(std::string("Error number  100 : ") + text + "\r\n"), std::string::npos)
        << r.report;
    EXPECT_TRUE(r.error_file);
  }
};

// 200,000 segments fit the stock segment list; the 200,001st stops the run with "lpoint".
TEST_F(ListLimitTest, SegmentListOfStock) {
  std::vector<Segment> segments(200001, Segment{0, 1, 1, 1});
  // Every segment covers the sample 0.5 and starts before the list margin, so all are listed and
  // the list length equals the store size, exactly at the limit.
  LineSweep fits = line_of({segments.begin(), segments.end() - 1}, {});
  keep_windows(fits, ball_tool(), kStockCaps, kStockWriter, 0.5f);
  EXPECT_EQ(fits.segment_list.size(), 200000u);
  LineSweep over = line_of(segments, {});
  expect_stop(run_stop([&] { keep_windows(over, ball_tool(), kStockCaps, kStockWriter, 0.5f); }),
              "nu", 200001, "lpoint");
}

// 50,000 in skinenv.
TEST_F(ListLimitTest, SegmentListOfSkin) {
  std::vector<Segment> segments(50001, Segment{0, 1, 1, 1});
  LineSweep over = line_of(segments, {});
  const EnvelopeTool skin = derive_skin_tool(1.0f).kernel;
  expect_stop(run_stop([&] {
                keep_windows(over, skin, Capacities::skin(), WriterConstants::skin(), 0.5f);
              }),
              "nu", 50001, "lpoint");
}

TEST_F(ListLimitTest, CircleListAndNearCircles) {
  Capacities caps = kStockCaps;
  caps.circle_list = 5;
  caps.near_circles = 6;
  std::vector<CircleSection> circles(6, CircleSection{1, 0, 0.5f, 0});
  // Six near circles are just allowed, so the compaction passes and the list rebuild after it
  // stops at its limit of 5.
  LineSweep list_over = line_of({}, circles);
  expect_stop(run_stop([&] { keep_windows(list_over, ball_tool(), caps, kStockWriter, 1.0f); }),
              "nk", 6, "cer");
  circles.push_back({40, 0, 0.5f, 0});  // near for the compaction, not for the list
  // Raised above the seven circles, so that only the near limit of 6 can stop this run.
  caps.circle_list = 10;
  LineSweep near_over = line_of({}, circles);
  expect_stop(run_stop([&] { keep_windows(near_over, ball_tool(), caps, kStockWriter, 1.0f); }),
              "nk", 7, "nk ncerm");
}

// Memory slot 800,000 was both a circle record and the one-record buffer of the records kept in
// the scratch file: with exactly that many near circles the later reads overwrote it. Every
// record is an ordinary one now: 800,000 near circles are evaluated whole, one more stops.
TEST_F(ListLimitTest, ExactlyAsManyNearCirclesAsTheLimitAllows) {
  std::vector<CircleSection> circles;
  circles.reserve(800001);
  for (int i = 0; i < 800000; ++i) circles.push_back({static_cast<float>(i % 3), 0, 0.5f, 0});
  // At 1.5 the circles at 1 and 2 only touch with their rims, giving about -0.002, and those at 0
  // do not reach. A height near -50.5 therefore proves that the very last record was evaluated.
  circles.back() = {1.5f, -50, 0.5f, 0};  // the 800,000th circle is the lowest
  LineSweep sweep = line_of({}, circles);
  const float h = envelope_height(sweep, ball_tool(), kStockCaps, kStockWriter, 1.5f, false);
  EXPECT_EQ(sweep.circle_active, 800000);
  EXPECT_EQ(sweep.circle_list.size(), 800000u);
  EXPECT_FLOAT_EQ(h, -50.0f - std::sqrt(0.25f + 0.000004f));
  circles.push_back({2.0f, 0, 0.5f, 0});
  LineSweep over = line_of({}, circles);
  expect_stop(
      run_stop([&] { envelope_height(over, ball_tool(), kStockCaps, kStockWriter, 1.5f, false); }),
      "nk", 800001, "nk ncerm");
}

TEST_F(ListLimitTest, DebugLineOfTheSetUp) {
  const testing::StopRun r = run_stop([] {
    LineSweep sweep;
    sweep.segments.resize(2);
    sweep.circles.resize(3);
    float start = 0.0f, end = 1.0f;
    start_line_sweep(sweep, 7.5f, start, end, kStockWriter, true);
    // Pushes the record out of the stdout buffer before the body returns, so that the captured
    // output holds it.
    std::fflush(stdout);
  });
  EXPECT_EQ(r.code, 99);
  std::string expected;
  // The counts are 2 segments and then 3 circles, different on purpose of the check: exchanged
  // counts would not match.
  for (const std::string& rec : numio::list_records({" ki nkk", 2, 3, 7.5f})) {
    expected += rec.substr(1);
  }
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kvx::envelope
