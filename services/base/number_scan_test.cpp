/*
 * Pins down the three number scans with tables of short texts, comparing the values read and, for
 * single floats, where the cursor stops. Outputs start at -7, a value no row expects, so a result
 * that was never written shows up.
 */
#include "services/base/number_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace {

TEST(ScanNumbers, FloatAsScanfReadsIt) {
  struct Case {
    const char* text;
    bool ok;
    float value;
    // Counted from the start of the text, skipped blanks and sign included: "  1.5 2" gives 2 + 3
    // = 5. "1e" gives 1, as an exponent without digits is left unread.
    std::size_t consumed;
  };
  const Case cases[] = {
      {"  1.5 2", true, 1.5f, 5}, {"+2", true, 2.0f, 2},     {"-.5x", true, -0.5f, 3},
      {"3.", true, 3.0f, 2},      {"1e3", true, 1000.0f, 3}, {"1e", true, 1.0f, 1},
      {"2E-1,", true, 0.2f, 4},   {"abc", false, 0, 0},      {".", false, 0, 0},
      {"", false, 0, 0},          {"  -", false, 0, 0},      {"1e50", true, INFINITY, 4},
  };
  for (const Case& c : cases) {
    const std::string s = c.text;
    const char* p = s.data();
    float v = -7;
    EXPECT_EQ(kvx::scan_float(p, s.data() + s.size(), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(static_cast<std::size_t>(p - s.data()), c.consumed) << c.text;
    } else {
      // Even "  -", where blanks and a sign were passed before the failure, must leave the cursor
      // at the start.
      EXPECT_EQ(p, s.data()) << c.text;
    }
  }
  // Kept out of the table because a NaN compares unequal even to itself.
  const std::string nan = "nan";
  const char* p = nan.data();
  float v = 0;
  ASSERT_TRUE(kvx::scan_float(p, nan.data() + 3, v));
  EXPECT_TRUE(std::isnan(v));
}

TEST(ScanNumbers, FloatBeyondTheRangeOfADoubleIsAnInfinityOrAZero) {
  // Such a text was read as 0 whatever its size: "1e400" gave 0, not an infinity.
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    float value;
  };
  // Neither float nor double can hold these, so the decimal exponent of the leading digit decides.
  // "0.5e310" has -1 + 310 = 309 and becomes an infinity; a 1 with 400 zeros and "e-800" has 400 -
  // 800 = -400 and becomes zero. The last row's exponent would overflow an integer if it were not
  // clamped.
  const Case cases[] = {
      {"1e400", INFINITY},
      {"-1e400", -INFINITY},
      {"680e919087794", INFINITY},
      {"0.5e310", INFINITY},
      {"1" + zeros, INFINITY},
      {"1e-400", 0.0f},
      {"-1e-400", -0.0f},
      {"0." + zeros + "1", 0.0f},
      {"1" + zeros + "e-800", 0.0f},
      {"0.00001e-99999999999999999999", 0.0f},
  };
  for (const Case& c : cases) {
    const char* p = c.text.data();
    float v = -7;
    ASSERT_TRUE(kvx::scan_float(p, c.text.data() + c.text.size(), v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    // Needed besides the comparison above, since -0.0 == 0.0 holds.
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    EXPECT_EQ(p, c.text.data() + c.text.size()) << c.text;
  }
}

TEST(ScanNumbers, IntAsScanfReadsIt) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // "99999999999" has valid digits but exceeds 32 bits, so the scan fails instead of wrapping.
  // "9999.000" stops at the point and still succeeds.
  const Case cases[] = {{" 42abc", true, 42},    {"-1003", true, -1003}, {"+7", true, 7},
                        {"x1", false, 0},        {"-", false, 0},        {"99999999999", false, 0},
                        {"9999.000", true, 9999}};
  for (const Case& c : cases) {
    const std::string s = c.text;
    const char* p = s.data();
    int v = -7;
    EXPECT_EQ(kvx::scan_int(p, s.data() + s.size(), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ScanNumbers, FormsThatAreNotRead) {
  // Only decimal forms are numbers: a hexadecimal text reads as its leading 0, and a NaN's
  // parenthesised payload is left where it stands.
  struct Case {
    const char* text;
    float value;
    std::size_t consumed;
  };
  // "infinit" is too short for the eight-letter word, so only its first three letters are taken.
  // "-0X10" consumes the sign and the 0, which gives a negative zero.
  const Case cases[] = {
      {"0x1p3", 0.0f, 1},     {"-0X10", -0.0f, 2},      {"Infinity!", INFINITY, 8},
      {"-INF", -INFINITY, 4}, {"infinit", INFINITY, 3},  // "inf" and the rest left
  };
  for (const Case& c : cases) {
    const std::string s = c.text;
    const char* p = s.data();
    float v = -7;
    ASSERT_TRUE(kvx::scan_float(p, s.data() + s.size(), v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(p - s.data()), c.consumed) << c.text;
  }
  const std::string payload = "nan(12) 3";
  const char* p = payload.data();
  float v = 0;
  ASSERT_TRUE(kvx::scan_float(p, payload.data() + payload.size(), v));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(p, payload.data() + 3);
}

TEST(ScanNumbers, FloatsOfALineAsSscanfCountsThem) {
  struct Case {
    const char* line;
    std::size_t room;  // floats asked for
    int count;
    std::vector<float> values;  // the first `count` of them
  };
  const Case cases[] = {
      {"  1 -2.5\t3e2\r", 3, 3, {1.0f, -2.5f, 300.0f}},
      {"1 2 3 4 5", 4, 4, {1, 2, 3, 4}},  // the rest of the line is not read
      {"0 1 x 3", 4, 2, {0, 1}},          // stops at the first text that is not a number
      {"7,8", 2, 1, {7}},                 // no separator but white space
      {"", 2, 0, {}},
      {"   ", 1, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> out(c.room, -7.0f);
    EXPECT_EQ(kvx::scan_floats(c.line, out), c.count) << c.line;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(out[i], c.values[i]) << c.line << " value " << i;
    // A scan that fails writes nothing, so the slots from the first failure on keep their -7.
    for (std::size_t i = c.count; i < c.room; ++i) EXPECT_EQ(out[i], -7.0f) << c.line;
  }
}

}  // namespace
