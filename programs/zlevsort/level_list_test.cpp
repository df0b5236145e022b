// The level list: equal steps and their zmin rule, band files, the bound on the list, the tool
// parameters and the Z offset, the overlaps and the band bounds.
#include "programs/zlevsort/level_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"

namespace kvx::zlevsort {
namespace {

using Levels = std::vector<float>;

class LevelList : public testing::ZlevsortTest {
 protected:
  // $TMP/outil.par with the given parameters (others 0), as number lines F14.5.
  void write_tool(const std::map<int, float>& params) {
    std::string text;
    for (int i = 1; i <= 140; ++i) {
      const auto it = params.find(i);
      char line[64];
      std::snprintf(line, sizeof line, "%14.5f   : %3d \r\n", it == params.end() ? 0.0 : it->second,
                    i);
      text += line;
    }
    write("outil.par", text);
  }
};

// A tool number with no band file in the zone.
constexpr std::int32_t kNoFileTool = 5;

TEST_F(LevelList, EqualSteps) {
  struct Case {
    const char* what;
    float zmax, zmin, step;
    Levels expected;
  } cases[] = {
      // n = 52.1 / 10 = 5; 11 lies more than 1.0 above 9: 9 appended.
      {"append zmin", 51.0f, 9.0f, 10.0f, {51, 41, 31, 21, 11, 9}},
      // 10.5 lies 0.5 above 10: replaced by 10.
      {"replace last", 50.5f, 10.0f, 10.0f, {50.5f, 40.5f, 30.5f, 20.5f, 10}},
      // 1.0 above exactly is not more than 1.0: replaced.
      {"last exactly 1.0 above", 21.0f, 10.0f, 5.5f, {21, 15.5f, 10}},
      {"step 0 becomes the range", 40.0f, 0.0f, 0.0f, {40, 0}},
      {"negative step becomes the range", 40.0f, 0.0f, -3.0f, {40, 0}},
      // n = (-5 + 0.1 + 10) / 10 truncates to 0: zmin alone.
      {"n below 1", 5.0f, 10.0f, 10.0f, {10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_levels(c.zmax, c.zmin, c.step, kNoFileTool, kBandFileUnit, kBandFileGap),
              c.expected)
        << c.what;
  }
}

TEST_F(LevelList, HalfStepVariantOnlyAppends) {
  // 10.5 is 0.5 above zmin, not more than min(5, 1): nothing appended, nothing replaced.
  EXPECT_EQ(list_levels_half_step(50.5f, 10.0f, 10.0f, kNoFileTool, kBandFileUnit, kBandFileGap),
            (Levels{50.5f, 40.5f, 30.5f, 20.5f, 10.5f}));
  // Step 1: h = 0.5; n = 4.9 -> 4; the last level 1 lies 0.8 above zmin 0.2: appended.
  EXPECT_EQ(list_levels_half_step(4.0f, 0.2f, 1.0f, kNoFileTool, kBandFileUnit, kBandFileGap),
            (Levels{4, 3, 2, 1, 0.2f}));
  // zmin 0.5: the last level lies exactly h above it: nothing appended.
  EXPECT_EQ(list_levels_half_step(4.0f, 0.5f, 1.0f, kNoFileTool, kBandFileUnit, kBandFileGap),
            (Levels{4, 3, 2, 1}));
}

TEST_F(LevelList, ThousandLevelsAndTheBound) {
  // n = 1000.1 -> 1000 values 1000 .. 1; the last equals zmin: replaced by it. 1000 levels.
  const Levels exact = list_levels(1000.0f, 1.0f, 1.0f, kNoFileTool, kBandFileUnit, kBandFileGap);
  ASSERT_EQ(exact.size(), 1000u);
  EXPECT_EQ(exact.front(), 1000.0f);
  EXPECT_EQ(exact.back(), 1.0f);
  // 1001 values and zmin: cut to the first 1000.
  const Levels over = list_levels(1000.0f, 0.0f, 1.0f, kNoFileTool, kBandFileUnit, kBandFileGap);
  ASSERT_EQ(over.size(), 1000u);
  EXPECT_EQ(over.back(), 1.0f);
  // 999 levels: 999 values then zmin appended, 1000 in all.
  const Levels below = list_levels(999.0f, -0.5f, 1.0f, kNoFileTool, kBandFileUnit, kBandFileGap);
  ASSERT_EQ(below.size(), 1000u);
  EXPECT_EQ(below[998], 1.0f);
  EXPECT_EQ(below[999], -0.5f);
}

TEST_F(LevelList, TinyStepNeitherHangsNorOverflows) {
  const auto start = std::chrono::steady_clock::now();
  // 1e-9 does not move 10 in REAL arithmetic: n is clamped, 1001 values generated, cut to 1000.
  const Levels tiny = list_levels(10.0f, 0.0f, 1e-9f, kNoFileTool, kBandFileUnit, kBandFileGap);
  ASSERT_EQ(tiny.size(), 1000u);
  EXPECT_EQ(tiny.back(), 10.0f);
  // The same in band file lines: 10 then the closing 0; the second line lies above the list.
  write("outil7.niv", " 10.0 0.0 1e-9\r\n 5.0 1.0 1e-9\r\n");
  EXPECT_EQ(list_levels(20.0f, 0.0f, 1.0f, 7, kBandFileUnit, kBandFileGap), (Levels{10, 0}));
  // A step that still moves the values: the list fills up and is cut at 1000 levels.
  write("outil7.niv", " 10.0 0.0 1e-4\r\n");
  const Levels dense = list_levels(20.0f, 0.0f, 1.0f, 7, kBandFileUnit, 1e-4f);
  EXPECT_EQ(dense.size(), 1000u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A step just above the spacing of the REALs near the values keeps a level only every gap / step
// steps: lines of them once cost seconds each; the list is the same whichever method runs.
TEST_F(LevelList, StepNearTheRealSpacingIsFast) {
  const auto start = std::chrono::steady_clock::now();
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += " 1 -1 1.2e-7\r\n";
  write("outil7.niv", lines);
  const Levels levels = list_levels(1000.0f, -1000.0f, 0.0f, 7, kBandFileUnit, kBandFileGap);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  Levels literal;
  float prev = 1000.0f;
  // Lines after the second keep nothing: they lie above the last level.
  for (int i = 0; i < 2; ++i)
    add_band_line(1, -1, 1.2e-7f, 1000, -1000, kBandFileGap, literal, prev, StepMethod::literal);
  EXPECT_EQ(levels, literal);
  ASSERT_GE(levels.size(), 20u);
  EXPECT_EQ(levels.front(), 1.0f);
  EXPECT_LT(levels.back(), -0.8f);
}

// The fast method against the literal one on seeded random lines: steps of a few spacings of the
// REALs near zhigh (ties of the rounding included), lines crossing zero and binades, both signs.
TEST(BandLine, FastMethodMatchesLiteral) {
  std::mt19937 rng(20261227);
  std::uniform_real_distribution<float> mag(-3.0f, 4.0f);
  std::uniform_int_distribution<int> pick(0, 7);
  const auto bits = [](const Levels& v) {
    std::vector<std::uint32_t> b(v.size());
    if (!v.empty()) std::memcpy(b.data(), v.data(), v.size() * 4);
    return b;
  };
  for (int run = 0; run < 400; ++run) {
    const float zhigh = (pick(rng) == 0 ? -1.0f : 1.0f) * std::pow(10.0f, mag(rng));
    const float spacing = std::nextafter(zhigh, 0.0f) - zhigh;
    const float ulps[] = {0.5f, 1.0f, 1.5f, 2.5f, 3.0f, 7.25f, 100.0f, 4097.0f};
    const float step = std::fabs(spacing) * ulps[pick(rng)];
    // At most about 1e5 steps for the literal method.
    const float zlow = zhigh - step * std::pow(10.0f, 1.0f + mag(rng) * 4.0f / 7.0f);
    const float zmin = pick(rng) < 4 ? zlow - 1.0f : zlow + (zhigh - zlow) * 0.5f;
    const float gaps[] = {0.1f, 1e-4f, 1e-3f, 0.0f, 0.1f, 0.01f, 0.5f, 1e-5f};
    const float gap = gaps[pick(rng)];
    const float zmax = zhigh + (pick(rng) < 2 ? -0.5f : 0.5f);
    Levels fast, literal;
    float prev_fast = zmax, prev_literal = zmax;
    add_band_line(zhigh, zlow, step, zmax, zmin, gap, fast, prev_fast, StepMethod::fast);
    add_band_line(zhigh, zlow, step, zmax, zmin, gap, literal, prev_literal, StepMethod::literal);
    ASSERT_EQ(bits(fast), bits(literal))
        << run << ": " << zhigh << " " << zlow << " " << step << " gap " << gap << " zmin " << zmin;
    ASSERT_EQ(prev_fast, prev_literal) << run;
  }
}

TEST_F(LevelList, BandFiles) {
  struct Case {
    const char* what;
    std::string lines;
    float zmax, zmin;
    Levels expected;
  } cases[] = {
      // 55 first (100 is above it); 100 to 60 are not below 55; 20 from the steps, then the
      // closing 20 equals the last level.
      {"first line above zmax", " 100 20 10\r\n", 55, 0, {55, 50, 40, 30, 20}},
      {"first line below zmax", " 40 20 10\r\n", 55, 0, {40, 30, 20}},
      // zhigh = zlow: step 1.0, one level; a level closer than 0.1 to the last one is skipped.
      {"flat lines and the gap",
       " 50 50 0\r\n 49.95 49.95 0\r\n 49.8 49.8 0\r\n",
       55,
       0,
       {50, 49.8f}},
      // Values below zmin are clamped to it, and zmin is appended once.
      {"below zmin", " 20 -10 10\r\n", 25, 0, {20, 10, 0}},
      // Step 0 becomes zhigh - zlow: the two ends.
      {"step 0", " 30 10 0\r\n", 55, 0, {30, 10}},
      // Reading stops at the first line that is not three numbers.
      {"unreadable line ends the file", " 40 30 10\r\n x y z\r\n 20 10 10\r\n", 55, 0, {40, 30}},
      {"lines continue the descending list", " 40 30 10\r\n 35 20 5\r\n", 55, 0, {40, 30, 25, 20}},
  };
  for (const Case& c : cases) {
    write("outil7.niv", c.lines);
    EXPECT_EQ(list_levels(c.zmax, c.zmin, 10.0f, 7, kBandFileUnit, kBandFileGap), c.expected)
        << c.what;
    EXPECT_FALSE(numio::is_open(kBandFileUnit)) << c.what;
  }
}

TEST_F(LevelList, BandFileValuesTakeTheModelScale) {
  int position = 0;
  zone_put_EC(position, 2.0f);
  ASSERT_GT(position, 0);
  zone_end();
  reset_units_for_tests();
  // 15 to 10 by 2.5 in file units: 30 to 20 by 5 in model units.
  write("outil7.niv", " 15 10 2.5\r\n");
  EXPECT_EQ(list_levels(55, 0, 10.0f, 7, kBandFileUnit, kBandFileGap), (Levels{30, 25, 20}));
  zone_end();
}

TEST_F(LevelList, ToolZeroBandFileIsInTmp) {
  write("outil.niv", " 30 10 10\r\n");
  EXPECT_EQ(list_levels(55, 0, 10.0f, 0, kBandFileUnit, kBandFileGap), (Levels{30, 20, 10}));
}

TEST_F(LevelList, MissingToolFileGivesZeroParameters) {
  float zmin = 0.0f, zmax = 40.0f;
  const ComputedLevels c = compute_levels(zmin, zmax);
  EXPECT_EQ(c.levels, (Levels{40, 0}));
  EXPECT_EQ(c.read_mode, 0);
  EXPECT_EQ(c.z_offset, 0.0f);
  EXPECT_EQ(zmin, 0.0f);
  EXPECT_EQ(zmax, 40.0f);
}

TEST_F(LevelList, ZOffsetSubtractedThenAddedBack) {
  // Operation 506, offset 2: the range becomes 38, -2 and the list 40, 0.
  write_tool({{3, 2.0f}, {27, 3.9f}, {28, 506.0f}});
  float zmin = 0.0f, zmax = 40.0f;
  ComputedLevels c = compute_levels(zmin, zmax);
  EXPECT_EQ(c.levels, (Levels{40, 0}));
  EXPECT_EQ(zmax, 38.0f);
  EXPECT_EQ(zmin, -2.0f);
  EXPECT_EQ(c.read_mode, 3);
  EXPECT_EQ(c.z_offset, 2.0f);
  // Operation 602.5 truncates to 602: two levels.
  write_tool({{3, 2.0f}, {19, 10.0f}, {28, 602.5f}});
  zmin = 9.0f;
  zmax = 51.0f;
  EXPECT_EQ(compute_levels(zmin, zmax).levels, (Levels{51, 9}));
  // Any other operation: equal steps of 10 from 49 down to 7, then +2.
  write_tool({{3, 2.0f}, {19, 10.0f}, {28, 601.0f}});
  zmin = 9.0f;
  zmax = 51.0f;
  EXPECT_EQ(compute_levels(zmin, zmax).levels, (Levels{51, 41, 31, 21, 11, 9}));
}

TEST_F(LevelList, PauserFileSuppressesTheOffset) {
  write_tool({{3, 2.0f}, {28, 602.0f}});
  write("pauser.dat", " 0.5 -0.25\r\n");
  float zmin = 0.0f, zmax = 40.0f;
  const ComputedLevels c = compute_levels(zmin, zmax);
  EXPECT_EQ(c.levels, (Levels{40, 0}));
  EXPECT_EQ(zmax, 40.0f);
  EXPECT_EQ(zmin, 0.0f);
}

TEST_F(LevelList, BandFileOfTheToolNumber) {
  write_tool({{2, 7.8f}, {19, 10.0f}});
  write("outil7.niv", " 30 20 5\r\n");
  float zmin = 0.0f, zmax = 55.0f;
  EXPECT_EQ(compute_levels(zmin, zmax).levels, (Levels{30, 25, 20}));
}

TEST_F(LevelList, Overlaps) {
  struct Case {
    const char* what;
    const char* pauser;
    const char* overlap;
    float up, down;
    const char* console;
  } cases[] = {
      {"pauser gives both", " 0.5 -0.25\r\n", " 3\r\n", 0.5f, -0.25f,
       "overlap:    5.000000E-01   -2.500000E-01"},
      {"positive overlap is up", nullptr, " 0.3\r\n", 0.3f, 0.0f, "overlap:    3.000000E-01"},
      {"negative overlap is down", nullptr, " -0.5\r\n", 0.0f, -0.5f, "overlap:   -5.000000E-01"},
      {"zero overlap is down", nullptr, " 0\r\n", 0.0f, 0.0f, "overlap:    0.000000E+00"},
      {"no file", nullptr, nullptr, 0.0f, 0.0f, nullptr},
  };
  for (const Case& c : cases) {
    std::remove(path("pauser.dat").c_str());
    std::remove(path("overlap.dat").c_str());
    if (c.pauser) write("pauser.dat", c.pauser);
    if (c.overlap) write("overlap.dat", c.overlap);
    ::testing::internal::CaptureStdout();
    const BandOverlaps o = read_band_overlaps();
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(o.up, c.up) << c.what;
    EXPECT_EQ(o.down, c.down) << c.what;
    if (c.console)
      EXPECT_NE(out.find(c.console), std::string::npos) << c.what << " [" << out << "]";
    else
      EXPECT_EQ(out.find("overlap"), std::string::npos) << c.what << " [" << out << "]";
    EXPECT_FALSE(numio::is_open(kOverlapUnit)) << c.what;
  }
}

TEST_F(LevelList, BandBoundsKeepTheOuterLevels) {
  // Level 1 lowered by up then raised by it again; the last level raised by down's opposite.
  const BandBounds b = band_bounds({30, 20, 10}, {0.5f, -0.5f});
  EXPECT_EQ(b.top, (Levels{30, 20.5f}));
  EXPECT_EQ(b.bottom, (Levels{19.5f, 10}));
  // Three levels and no overlaps: two bands.
  const BandBounds plain = band_bounds({30, 20, 10}, {});
  EXPECT_EQ(plain.top, (Levels{30, 20}));
  EXPECT_EQ(plain.bottom, (Levels{20, 10}));
  EXPECT_EQ(band_bounds({30}, {}).count(), 0);
}

}  // namespace
}  // namespace kvx::zlevsort
