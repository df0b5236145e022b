#include "services/base/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

TEST(FixedText, RoundsTiesAwayFromZero) {
  struct Case {
    double x;
    int decimals;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0625, 3, "0.063"},  // exact tie: away from zero (printf would give 0.062)
      {-0.0625, 3, "-0.063"},
      {0.125, 2, "0.13"},
      {0.375, 2, "0.38"},
      {2.5, 0, "3."},  // the point is always written
      {-2.5, 0, "-3."},
      {0.5, 0, "1."},
      {9.5, 0, "10."},                      // carry into a new digit
      {99.5, 0, "100."},                    // carry over two digits
      {99.995, 2, "100.00"},                // 99.995 is just above the tie in binary
      {0.99951171875, 10, "0.9995117188"},  // 1 - 2^-11, an exact tie at 11 decimals
      {1.005, 2, "1.00"},                   // 1.005 is below the tie in binary
      {0.05, 1, "0.1"},                     // 0.05 is above the tie in binary
      {0.35, 1, "0.3"},                     // 0.35 is below
      {3.0, 2, "3.00"},
      {1234567.0, 0, "1234567."},
      {-0.0, 2, "-0.00"},
      {5e-324, 2, "0.00"},
      {1e300, 0, nullptr},  // checked below against printf: no tie is possible
      {inf, 2, "inf"},
      {-inf, 2, "-inf"},
  };
  for (const Case& c : cases) {
    if (c.text == nullptr) continue;
    EXPECT_EQ(kvx::fixed_text(c.x, c.decimals), c.text) << c.x << " with " << c.decimals;
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%#.0f", 1e300);
  EXPECT_EQ(kvx::fixed_text(1e300, 0), buf);
}

TEST(FixedText, AgreesWithPrintfAwayFromTies) {
  // Seeded sweep: every value that is not an exact tie prints as printf prints it.
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double x = (static_cast<double>(seed % 2000000) - 1000000.0) / 997.0;
    const int d = static_cast<int>(seed >> 28) % 6;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%#.*f", d, x);
    const double scaled = std::ldexp(x, d + 1);
    if (scaled == std::floor(scaled)) continue;  // a possible tie
    ASSERT_EQ(kvx::fixed_text(x, d), buf) << x << " with " << d;
  }
}

TEST(FixedText, NotANumberKeepsItsSignAsPrintfWritesIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kvx::fixed_text(nan, 3), "nan");
  EXPECT_EQ(kvx::fixed_text(-nan, 0), "-nan");
}

TEST(FixedField, Table) {
  struct Case {
    double value;
    int width;
    int precision;
    const char* expected;
  };
  const Case cases[] = {
      {0.0625, 10, 3, "     0.063"},   // a tie goes away from zero
      {-0.0625, 10, 3, "    -0.063"},  // on both sides
      {0.1875, 0, 3, "0.188"},         // another exact tie
      {0.0615, 0, 3, "0.061"},         // not a tie: its binary value lies below 0.0615
      {1.0005, 0, 3, "1.000"},         // likewise below
      {2.5, 0, 0, "3"},                // tie with no decimals
      {0.5, 0, 0, "1"},
      {0.0, 10, 0, "         0"},  // "%10.f": no decimal point
      {99999.0, 10, 3, " 99999.000"},
      {9.9995, 0, 3, "9.999"},    // binary value below the tie
      {9.99951, 0, 3, "10.000"},  // carry into a new digit
      {-9.9999, 0, 3, "-10.000"},
      {1234567.125, 10, 3, "1234567.125"},  // wider than its column
      {-0.0004, 0, 3, "-0.000"},            // the sign stays, as in C
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvx::fixed_field(c.value, c.width, c.precision), c.expected)
        << c.value << " width " << c.width << " precision " << c.precision;
  }
  EXPECT_EQ(kvx::fixed_field(INFINITY, 6, 3), "   inf");
  EXPECT_EQ(kvx::fixed_field(-INFINITY, 0, 3), "-inf");
  EXPECT_EQ(kvx::fixed_field(-std::numeric_limits<double>::quiet_NaN(), 4, 3), " nan");
}

}  // namespace
