/*
 * Checks the console output of the progress functions byte for byte. Each table row replays a list
 * of calls on a freshly reset bar and compares everything captured with a string built from kScale
 * and stars(), so a missing, extra or misplaced byte fails the row. The reset matters because the
 * last drawn count is shared by the whole process and would carry over between rows.
 */
#include "services/base/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The bytes of the console output of a run of calls, each (total, current).
std::string drawn(const std::vector<std::pair<int, int>>& calls) {
  kvx::reset_progress_for_tests();
  testing::internal::CaptureStdout();
  for (auto [total, current] : calls) kvx::progress_bar(total, current);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

const std::string kScale = "\r 10-20-30-40-50-60-70-80-90-100%\n\n";
std::string stars(int n) { return "\r " + std::string(static_cast<std::size_t>(n), '*') + "\r"; }

TEST(ProgressBar, DrawsExactBytes) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> calls;
    std::string bytes;
  };
  // With a total of 90, currents 3 and 5 both give 1 star (90 / 90 and 150 / 90), so the second
  // call draws nothing; 6 gives 2 and -45 gives 15.
  const Case cases[] = {
      {"a zero total counts as 1: full bar", {{0, 5}}, stars(30) + "\n\n"},
      {"smaller counts never erase stars",
       {{90, 0}, {90, 3}, {90, 6}, {90, 3}},
       kScale + stars(1) + stars(2)},
      {"same count draws once", {{90, 0}, {90, 3}, {90, 5}}, kScale + stars(1)},
      {"after a drop the count is stored", {{90, 6}, {90, 3}, {90, 6}}, stars(2) + stars(2)},
      {"nothing more after a full bar",
       {{10, 0}, {10, 10}, {10, 12}, {10, 10}},
       kScale + stars(30) + "\n\n"},
      {"a new bar starts at 0",
       {{10, 10}, {10, 0}, {10, 5}},
       stars(30) + "\n\n" + kScale + stars(15)},
      {"negative current counts by magnitude", {{90, -45}}, stars(15)},
      {"negative total counts as 1", {{-4, 1}}, stars(30) + "\n\n"},
      // Regression: the product current * 30 overflowed 32 bits.
      {"large counts", {{2000000000, 1000000000}}, stars(15)},
      {"largest current", {{2147483647, 2147483647}}, stars(30) + "\n\n"},
  };
  // The label is printed on failure to identify the row.
  for (const Case& c : cases) EXPECT_EQ(drawn(c.calls), c.bytes) << c.what;
}

TEST(ProgressBar, ReturnAndClearScreen) {
  testing::internal::CaptureStdout();
  kvx::progress_return();
  kvx::clear_screen();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\x1b[H\x1b[2J");
}

}  // namespace
