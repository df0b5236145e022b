#include "services/base/os_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "services/base/decimal_text.h"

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

TEST(OsRoundReal, PrintsIntoTheField) {
  struct Case {
    float x;
    int decimals;
    int length;
    const char* field;
    float out;
  };
  const Case cases[] = {
      {3.14159f, 2, 8, "   3.14 ", 3.14f},  // right-aligned in length - 1, last blank
      {0.0625f, 3, 8, "  0.063 ", 0.063f},  // tie away from zero
      {-0.0625f, 3, 8, " -0.063 ", -0.063f},
      {2.5f, 0, 5, "  3. ", 3.0f},    // always a decimal point
      {12.5f, 1, 5, "12.5 ", 12.5f},  // exactly the width
      // Regression: a number wider than the field overflowed it; now the field shows stars.
      {1e10f, 2, 8, "******* ", 1e10f},
      {9.5f, 0, 3, "** ", 10.0f},
      {1.0f, 2, 1, " ", 1.0f},
  };
  for (const Case& c : cases) {
    std::string field(static_cast<std::size_t>(c.length), '#');
    float out = -777.0f;
    kvx::os_round_real(c.x, c.decimals, field, out);
    EXPECT_EQ(field, c.field) << c.x;
    EXPECT_EQ(out, c.out) << c.x;
  }
}

TEST(Osfuncs, ClockAndPlatform) {
  int h = -1, mi = -1, s = -1, d = -1, mo = -1, y = -1;
  kvx::os_time(h, mi, s);
  kvx::os_date(d, mo, y);
  EXPECT_TRUE(h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 60);
  EXPECT_TRUE(d >= 1 && d <= 31 && mo >= 1 && mo <= 12 && y >= 2000);
  const kvx::posix::LocalTime t = kvx::os_local_time();
  EXPECT_GE(t.year, y);
  int code = 0;
  kvx::os_machine_type(code);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(kvx::os_one(), 1);
}

// Each field lands in its own argument, in the order hour, minute, second and day, month, year,
// as the local clock reads them. Taken again when the second turns between the readings.
TEST(Osfuncs, ClockFieldsAreThoseOfTheLocalTime) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::time_t before = std::time(nullptr);
    int h = -1, mi = -1, s = -1, d = -1, mo = -1, y = -1;
    kvx::os_time(h, mi, s);
    kvx::os_date(d, mo, y);
    const kvx::posix::LocalTime t = kvx::os_local_time();
    if (std::time(nullptr) != before) continue;
    std::tm want{};
    ASSERT_NE(localtime_r(&before, &want), nullptr);
    EXPECT_EQ(h, want.tm_hour);
    EXPECT_EQ(mi, want.tm_min);
    EXPECT_EQ(s, want.tm_sec);
    EXPECT_EQ(d, want.tm_mday);
    EXPECT_EQ(mo, want.tm_mon + 1);
    EXPECT_EQ(y, want.tm_year + 1900);
    EXPECT_EQ(t.hour, want.tm_hour);
    EXPECT_EQ(t.minute, want.tm_min);
    EXPECT_EQ(t.second, want.tm_sec);
    EXPECT_EQ(t.day, want.tm_mday);
    EXPECT_EQ(t.month, want.tm_mon + 1);
    EXPECT_EQ(t.year, want.tm_year + 1900);
    return;
  }
  FAIL() << "the clock turned a second during every attempt";
}

TEST(Osfuncs, PlatformClassesAndCodes) {
  struct Case {
    int code, klass;
    bool known;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, true},   {2, 2, true},  {3, 3, false}, {4, 3, true},
                        {5, 3, true},  {6, 3, false},  {7, 3, false}, {8, 3, true},  {9, 0, false},
                        {10, 1, true}, {11, 0, false}, {-1, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(kvx::os_platform_class(c.code), c.klass) << c.code;
    EXPECT_EQ(kvx::os_is_known_platform(c.code), c.known) << c.code;
  }
}

TEST(Osfuncs, ProcessorCount) {
  kvx::reset_osfuncs_for_tests();
  int n = 0;
  kvx::os_cpu_count_f(n);
  EXPECT_GE(n, 1);
  EXPECT_EQ(kvx::os_cpu_count(), n);
  int r = 0;
  kvx::os_cpu_unavailable_f(r);
  EXPECT_EQ(r, -1);
}

}  // namespace
