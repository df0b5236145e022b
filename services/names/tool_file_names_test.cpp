#include "services/names/tool_file_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <string>

#include "services/names/environment.h"

namespace {

TEST(CrenomTest, VersionTextAndToolName) {
  struct Case {
    int v;
    const char* suffix;
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {0, ".par", "", "outil.par"},             // the current tool
      {12, ".inf", "12", "outil12.inf"},        // plain decimal
      {9999, ".niv", "9999", "outil9999.niv"},  // last plain number
      {10000, ".inf", "0.1", "outil0.1.inf"},   // remainder first, then the quotient
      {12345, ".inf", "2345.1", "outil2345.1.inf"},
      {99999999, "", "9999.9999", "outil9999.9999"},  // widest defined text: 9 characters
      {-5, ".par", "-5", "outil-5.par"},              // truncation toward zero
      {-12345, "", "-2345.-1", "outil-2345.-1"},
      {INT_MIN, "", "-3648.-214748", "outil-3648.-214748"},  // no overflow on the extremes
      {INT_MAX, "", "3647.214748", "outil3647.214748"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvx::make_version_text(c.v), c.text) << "v = " << c.v;
    EXPECT_EQ(kvx::make_tool_name(c.v, c.suffix), c.name) << "v = " << c.v;
  }
  EXPECT_EQ(kvx::make_tool_name(7), "outil7");  // a missing suffix counts as empty
}

TEST(CrenomTest, FiveVersionTextsCanBeUsedTogether) {
  const std::string a = kvx::make_version_text(1), b = kvx::make_version_text(20000),
                    c = kvx::make_version_text(3), d = kvx::make_version_text(4),
                    e = kvx::make_version_text(5);
  EXPECT_EQ(a + "," + b + "," + c + "," + d + "," + e, "1,0.2,3,4,5");
}

TEST(CrenomTest, ParseToolVersion) {
  struct Case {
    const char* name;
    int v;
  };
  const Case cases[] = {
      {"", 0},
      {"outil12.inf", 12},
      {"outil2345.1.inf", 12345},
      {"outil0.1.inf", 10000},
      {"outil.par", 0},
      {"/zone/outil3/outil7.inf", 7},  // only the last component is looked at
      {"c:\\z\\outil3\\outil7.inf", 7},
      {"/zone/outil3/x.inf", 0},  // no stem in the last component: the whole name is read
      {"12.inf", 12},             // no stem at all
      {"outiloutil5.inf", 5},     // the last stem counts
      {"outil-5.par", -5},
      {"outil 42.inf", 42},  // a number may follow blanks
      {"outil3647.214748", INT_MAX},
      {"outil-3648.-214748", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(kvx::parse_tool_version(c.name), c.v) << c.name;
}

// Regression: numbers beyond 32 bits, or a product beyond them, were undefined conversions and
// an overflowing multiplication. They now give 0.
TEST(CrenomTest, ParseRangeChecksHugeNumbers) {
  const char* names[] = {
      "outil99999999999.inf",                // first number beyond 32 bits
      "outil2147483648.inf",                 // INT_MAX + 1
      "outil5.999999.inf",                   // 999999 * 10000 + 5 beyond 32 bits
      "outil1.99999999999999999999999.inf",  // beyond 64 bits
      "outil3648.214748",                    // 214748 * 10000 + 3648 = INT_MAX + 1
  };
  for (const char* name : names) EXPECT_EQ(kvx::parse_tool_version(name), 0) << name;
}

TEST(CrenomTest, ToolPatternNamesTheDirectoryByItsVariable) {
  struct Case {
    int v;
    const char* suffix;
    const char* pattern;
  };
  const Case cases[] = {
      {0, ".par", "$TMP/outil.par"},  // the current tool lives in the temporary directory
      {7, ".par", "$KVXZONE/outil7.par"},
      {12345, ".inf", "$KVXZONE/outil2345.1.inf"},
      {-5, ".mul", "$KVXZONE/outil-5.mul"},
      {3, ".res  ", "$KVXZONE/outil3.res  "},  // the suffix is taken with its full length
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvx::make_tool_pattern(c.v, c.suffix), c.pattern) << "v = " << c.v;
}

TEST(CrenomTest, ToolPathsExpandTheirDirectory) {
  kvx::reset_environment_for_tests();
  ::setenv("KVXTMPDIR", "/scratch//tmp7", 1);
  ::setenv("KVXZONE", "/zones/z1/", 1);
  EXPECT_EQ(kvx::make_tool_path(0, ".par"), "/scratch/tmp7/outil.par");
  EXPECT_EQ(kvx::make_tool_path(7, ".par"), "/zones/z1/outil7.par");
  EXPECT_EQ(kvx::make_tool_path(12345, ".inf"), "/zones/z1/outil2345.1.inf");
  ::unsetenv("KVXTMPDIR");
  ::unsetenv("KVXZONE");
  kvx::reset_environment_for_tests();
}

TEST(CrenomTest, RoundTrip) {
  for (int v : {1, 9999, 10000, 10001, 12345, 99999999})
    EXPECT_EQ(kvx::parse_tool_version(kvx::make_tool_name(v, ".inf")), v) << v;
}

}  // namespace
