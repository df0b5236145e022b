#include "services/base/os_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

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
