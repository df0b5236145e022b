// The derived tool constants of stockenv and skinenv: radii, chord step, angle step and count,
// the angle table and the kernel constants, and the band width.
#include "kernels/envelope/tool_constants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvx::envelope {
namespace {

TEST(ToolConstants, StockTable) {
  struct Case {
    float R1, R2, a;
    float header, R2d, rs;
    int n;
    const char* why;
  };
  const Case cases[] = {
      {0.96f, 0.0f, 0.0f, 0.96f, 0.0f, 1.0f, 7, "ball, D = 32.52 degrees"},
      {0.1f, 0.0f, 0.0f, 0.1f, 0.0f, 0.24f, 4, "below 0.2: header keeps 0.1, the tool is 0.2"},
      {2.0f, 5.0f, 0.0f, 2.0f, 3.0f, 2.04f, 14, "torus of centre distance 3"},
      {0.1f, 5.1f, 0.0f, 0.1f, 5.0f, 0.24f, 14, "R2 - R1 uses R1 before the clamp"},
      {3.0f, 0.0f, 0.0f, 3.0f, 0.0f, 3.04f, 11, "ball of radius 3"},
      {1.0f, 0.0f, -0.9f, 0.1f, 0.0f, 0.24f, 4, "negative allowance, then the clamp"},
      {1.0f, -0.0f, 0.0f, 1.0f, -0.0f, 1.04f, 7, "negative zero R2 is zero: no subtraction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ToolConstants tc = derive_stock_tool(c.R1, c.R2, c.a, true);
    EXPECT_FLOAT_EQ(tc.header_radius, c.header);
    EXPECT_FLOAT_EQ(tc.R2, c.R2d);
    EXPECT_FLOAT_EQ(tc.rs, c.rs);
    const float r1 = tc.R1;
    EXPECT_FLOAT_EQ(tc.chord_step,
                    2.0f * std::sqrt((r1 + 0.04f) * (r1 + 0.04f) - (r1 + 0.01f) * (r1 + 0.01f)));
    EXPECT_FLOAT_EQ(tc.long_move, 4.0f * tc.chord_step);
    EXPECT_EQ(tc.angle_count, c.n);
    EXPECT_EQ(tc.angle_sin.size(), static_cast<std::size_t>(c.n));
    EXPECT_FLOAT_EQ(tc.kernel.K, c.R2d + r1 + 0.038f);
    EXPECT_FLOAT_EQ(tc.kernel.K2, tc.kernel.K * tc.kernel.K);
    EXPECT_FLOAT_EQ(tc.kernel.rs2, (r1 + 0.04f) * (r1 + 0.04f));
  }
}

TEST(ToolConstants, BallOfRadiusOneHasSevenAnglesOverHalfACircle) {
  const ToolConstants grid = derive_stock_tool(0.96f, 0.0f, 0.0f, true);
  EXPECT_NEAR(grid.angle_step, 32.52f, 0.005f);
  // Grid mode: 0 to 195.12 degrees, the upper half circle and a little beyond.
  EXPECT_FLOAT_EQ(grid.angle_sin[0], 0.0f);
  EXPECT_FLOAT_EQ(grid.angle_cos[0], 1.0f);
  EXPECT_NEAR(grid.angle_cos[6], std::cos(195.12 * M_PI / 180.0), 1e-4);
  EXPECT_NEAR(grid.angle_sin[6], std::sin(195.12 * M_PI / 180.0), 1e-4);
  // Adaptive mode: the same angles half a turn on, the lower half circle.
  const ToolConstants adaptive = derive_stock_tool(0.96f, 0.0f, 0.0f, false);
  EXPECT_NEAR(adaptive.angle_cos[0], -1.0f, 1e-6);
  EXPECT_NEAR(adaptive.angle_sin[3], -std::sin(3 * 32.52 * M_PI / 180.0), 1e-4);
}

TEST(ToolConstants, SkinTable) {
  struct Case {
    float r, header, rs;
    int n;
    float K;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.02f, 9, 1.018f},
      {0.1f, 0.1f, 0.22f, 5, 0.218f},  // clamped to 0.2, the header keeps 0.1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    const ToolConstants tc = derive_skin_tool(c.r);
    EXPECT_FLOAT_EQ(tc.header_radius, c.header);
    EXPECT_FLOAT_EQ(tc.rs, c.rs);
    EXPECT_EQ(tc.angle_count, c.n);
    EXPECT_FLOAT_EQ(tc.chord_step, 2.0f * std::sqrt(c.rs * c.rs - tc.R1 * tc.R1));
    EXPECT_FLOAT_EQ(tc.long_move, 1000000.0f);
    EXPECT_FLOAT_EQ(tc.kernel.R2, 0.0f);
    EXPECT_FLOAT_EQ(tc.kernel.K, c.K);
    // Lower half circle.
    EXPECT_NEAR(tc.angle_cos[0], -1.0f, 1e-6);
  }
}

// A radius sum near 2,900 needs more than 300 angles: the table follows the count. In REAL
// arithmetic the step is quantised: 2,900 still gives 300 angles (301.07 in double), 2,910 301.
TEST(ToolConstants, AngleTableIsSizedFromTheCountBeyondThreeHundredAngles) {
  const ToolConstants at2880 = derive_stock_tool(2880.0f, 0.0f, 0.0f, true);
  const ToolConstants at2900 = derive_stock_tool(2910.0f, 0.0f, 0.0f, true);
  const ToolConstants huge = derive_stock_tool(50000.0f, 0.0f, 0.0f, true);
  EXPECT_EQ(at2880.angle_count, 300);
  EXPECT_EQ(at2900.angle_count, 301);
  EXPECT_EQ(at2900.angle_sin.size(), 301u);
  EXPECT_EQ(at2900.angle_cos.size(), 301u);
  EXPECT_GT(huge.angle_count, 1000);
  EXPECT_EQ(huge.angle_cos.size(), static_cast<std::size_t>(huge.angle_count));
  // The last angle still lies past the half circle.
  const float last = std::atan2(at2900.angle_sin.back(), at2900.angle_cos.back());
  EXPECT_LT(last, 0.0f);
}

TEST(ToolConstants, ToolTooLargeForTheAngleStepGivesNoAngles) {
  const ToolConstants tc = derive_stock_tool(1.0e8f, 0.0f, 0.0f, true);
  EXPECT_EQ(tc.angle_count, 0);
  EXPECT_TRUE(tc.angle_sin.empty());
}

TEST(ToolConstants, BandWidth) {
  EXPECT_FLOAT_EQ(band_width(0.5f), 100.0f);
  EXPECT_FLOAT_EQ(band_width(3.0f), 300.0f);
  EXPECT_FLOAT_EQ(band_width(-3.0f), 300.0f);
}

TEST(ToolConstants, FortranInt) {
  EXPECT_EQ(fortran_int(7.99f), 7);
  EXPECT_EQ(fortran_int(-7.99f), -7);
  EXPECT_EQ(fortran_int(std::nanf("")), 0);
  EXPECT_EQ(fortran_int(1e20f), 2147483647);
  EXPECT_EQ(fortran_int(-1e20f), -2147483647 - 1);
}

}  // namespace
}  // namespace kvx::envelope
