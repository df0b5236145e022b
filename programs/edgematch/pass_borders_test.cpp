// The pass-end search of pass mode: the coincidence window, the stop beyond the window, and the
// search position that only moves forward.
#include "programs/edgematch/pass_borders.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx::edgematch {
namespace {

struct MatchCase {
  const char* what;
  Point3 p;
  int family;
  bool found;
};

// Pass ends of the X family along the line x = 1 and x = 2.
const std::vector<Point3> kEnds = {{1.0f, 0.0f, 0.0f}, {1.0f, 3.0f, 0.0f}, {2.0f, 0.0f, 0.0f}};

TEST(FindPassMatch, CoincidenceWindow) {
  const MatchCase cases[] = {
      {"0.01 off in x, y and z", {1.01f, 0.01f, 0.01f}, 0, true},
      {"0.01 below in the key", {0.99f, 3.0f, 0.0f}, 0, true},
      {"0.03 off in the cross coordinate", {1.0f, 0.03f, 0.0f}, 0, false},
      {"0.03 off in z", {1.0f, 0.0f, 0.03f}, 0, false},
      {"0.03 off in the key", {1.03f, 0.0f, 0.0f}, 0, false},
      {"between the ends of a line", {1.0f, 1.5f, 0.0f}, 0, false},
  };
  for (const MatchCase& c : cases) {
    int position = 0;
    EXPECT_EQ(find_pass_match(c.p, kEnds, position, c.family, 1.0f), c.found) << c.what;
  }
}

TEST(FindPassMatch, YFamilyKeysOnY) {
  // The Y family's key is y and its cross coordinate x: these ends lie on the line y = 1.
  const std::vector<Point3> ends = {{0.0f, 1.0f, 0.0f}, {4.0f, 1.0f, 0.0f}};
  int position = 0;
  EXPECT_TRUE(find_pass_match({4.01f, 1.0f, 0.0f}, ends, position, 1, 1.0f));
  EXPECT_EQ(position, 2);
  position = 0;
  EXPECT_FALSE(find_pass_match({4.0f, 1.03f, 0.0f}, ends, position, 1, 1.0f));
}

TEST(FindPassMatch, MatchMovesThePositionPastTheMatchedEnd) {
  int position = 0;
  ASSERT_TRUE(find_pass_match({1.0f, 3.0f, 0.0f}, kEnds, position, 0, 1.0f));
  EXPECT_EQ(position, 2);
  // The end at index 0 now lies behind the position: it is never found again.
  EXPECT_FALSE(find_pass_match({1.0f, 0.0f, 0.0f}, kEnds, position, 0, 1.0f));
  EXPECT_EQ(position, 2);
}

TEST(FindPassMatch, MissMovesThePositionToTheFirstKeyAboveLow) {
  // Ends on the lines x = 0, 1, 2, 3; a miss at x = 3 with offset 1 has low = 3 - 1 - 0.02:
  // the first end above it is the one at x = 2.
  const std::vector<Point3> ends = {
      {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}};
  int position = 0;
  EXPECT_FALSE(find_pass_match({3.0f, 5.0f, 0.0f}, ends, position, 0, 1.0f));
  EXPECT_EQ(position, 2);
  // A point whose key lies below everything from the position on leaves the position as it is
  // and stops at the first end (its key is above p.k + t).
  EXPECT_FALSE(find_pass_match({0.0f, 0.0f, 0.0f}, ends, position, 0, 1.0f));
  EXPECT_EQ(position, 2);
}

TEST(FindPassMatch, StopsAtTheFirstEndBeyondTheWindow) {
  // The ends are taken to be in ascending key order: an end beyond p.k + t hides a matching end
  // that follows it out of order.
  const std::vector<Point3> ends = {{5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
  int position = 0;
  EXPECT_FALSE(find_pass_match({1.0f, 0.0f, 0.0f}, ends, position, 0, 1.0f));
}

TEST(FindPassMatch, SweepOfAscendingPoints) {
  // Three lines of two passes each; the difference ends come in ascending key order too.
  std::vector<Point3> ends;
  for (float x : {0.0f, 1.0f, 2.0f})
    for (float y : {1.0f, 3.0f}) ends.push_back({x, y, 0.0f});
  const Point3 queries[] = {{0.0f, 3.0f, 0.0f},
                            {1.0f, 1.0f, 0.0f},
                            {1.0f, 2.0f, 0.0f},
                            {1.0f, 3.01f, 0.0f},
                            {2.0f, 3.0f, 0.0f}};
  const bool expected[] = {true, true, false, true, true};
  int position = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(find_pass_match(queries[i], ends, position, 0, 1.0f), expected[i]) << "query " << i;
  }
  EXPECT_EQ(position, 6);
}

}  // namespace
}  // namespace kvx::edgematch
