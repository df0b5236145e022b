/*
 * Checks the literal window scans of curve building on small hand-made stores, with no bucket
 * index passed to any call. The tests build a store with all points usable, clear flags where a
 * point should count as already used, run one search or one whole curve start, and then compare
 * results, flags, written points or console text. Points are numbered through all four lists from
 * 1, so an index expected for list 3 or 4 depends on how many points the earlier lists hold. The
 * expected values follow from a spacing of 1, so distances can be worked out by hand.
 */
#include "programs/restloop/curve_building.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "programs/restloop/restloop_test_support.h"
#include "progsvc/numio/numeric_io.h"

namespace kvx::restloop {
namespace {

using testing::RestloopTest;

// Spacing 1: w = 1.01, t = 0.1.
constexpr float kW = 1.01f;
// With this t, mode 1 of find_next_point absorbs within sqrt(3) t, about 0.173: a point 0.05 from
// B is a duplicate, one a whole step away is not.
constexpr float kT = 0.1f;

// The lists go into the store in the order given, so each test must write its points already
// ascending in x (lists 1 and 2) or y (lists 3 and 4), as the bisection expects.
BoundaryStore store_of(const std::vector<Point3>& l1, const std::vector<Point3>& l2 = {},
                       const std::vector<Point3>& l3 = {}, const std::vector<Point3>& l4 = {}) {
  BoundaryLists lists;
  lists.list(1) = l1;
  lists.list(2) = l2;
  lists.list(3) = l3;
  lists.list(4) = l4;
  BoundaryStore s = make_boundary_store(lists);
  reset_point_flags(s);
  return s;
}

class CurveBuildingTest : public RestloopTest {
 protected:
  std::string console_of(const std::function<void()>& body) {
    ::testing::internal::CaptureStdout();
    body();
    // The reset comes before the capture is read, so anything it writes out still lands in the
    // returned text.
    numio::reset_numio_for_tests();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(CurveBuildingTest, StoreNumbersTheListsOneAfterTheOther) {
  const BoundaryStore s = store_of({{0, 0, 0}, {1, 0, 0}}, {}, {{5, 5, 5}});
  // An empty list takes the next free index as its first and one less as its last: list 2 gets 3
  // and 2, and list 3 then starts at 3 as well.
  EXPECT_EQ(s.first, (std::array<std::int32_t, 4>{1, 3, 3, 4}));
  EXPECT_EQ(s.last, (std::array<std::int32_t, 4>{2, 2, 3, 3}));
  EXPECT_EQ(s.at(3).x, 5.0f);
}

// The kept flags are in list order, without the unused entry at index 0.
struct IsolatedCase {
  const char* name;
  std::vector<Point3> list;
  std::vector<std::uint8_t> kept;
};

TEST_F(CurveBuildingTest, IsolatedPointsTable) {
  const std::vector<IsolatedCase> cases = {
      {"neighbour on the next line", {{0, 0, 0}, {1, 0, 0}}, {1, 1}},
      {"far point dropped", {{0, 0, 0}, {1, 0, 0}, {9, 0, 0}}, {1, 1, 0}},
      {"own line only", {{0, 0, 0}, {0, 2, 0}}, {0, 0}},
      {"diagonal within sqrt 10", {{0, 0, 0}, {1, 2.9f, 0}}, {1, 1}},
      {"across beyond 3 s", {{0, 0, 0}, {1, 3.2f, 0}}, {0, 0}},
      {"exactly 10 s squared is not a neighbour", {{0, 0, 0}, {1, 3.0f, 0}}, {0, 0}},
  };
  for (const IsolatedCase& c : cases) {
    BoundaryStore s = store_of(c.list);
    drop_isolated_points(1, s, 3, 1.0f, false);
    const std::vector<std::uint8_t> flags(s.usable.begin() + 1, s.usable.end());
    EXPECT_EQ(flags, c.kept) << c.name;
  }
}

TEST_F(CurveBuildingTest, IsolatedCountIsPrintedInDebugMode) {
  // List 3 is sorted by y, so y = 0 and y = 1 are different section lines and keep each other. The
  // point at y = 8 is 7 from its nearest neighbour, over the limit of about 3.16.
  BoundaryStore s = store_of({}, {}, {{0, 0, 0}, {0, 1, 0}, {0, 8, 0}});
  int n = 0;
  const std::string out = console_of([&] { n = drop_isolated_points(3, s, 3, 1.0f, true); });
  EXPECT_EQ(n, 1);
  EXPECT_NE(out.find("points elimines: "), std::string::npos) << out;
}

TEST_F(CurveBuildingTest, ListPositionStartsOneBeforeTheLastMidpoint) {
  std::vector<Point3> l;
  for (int i = 0; i < 10; ++i) l.push_back({static_cast<float>(i), 0, 0});
  const BoundaryStore s = store_of(l, {{0, 0, 0}, {1, 0, 0}});
  // lo 1 hi 10: mid 5 (4 < 4.5) lo 5; mid 7 hi 7; mid 6 hi 6; start 6 - 1.
  EXPECT_EQ(find_list_position(1, 4.5f, s), 5);
  // All keys lie above the value, so the midpoints run 5, 3, 2 and the start is 2 - 1 = 1, still
  // inside the list.
  EXPECT_EQ(find_list_position(1, -3.0f, s), 1);
  EXPECT_EQ(find_list_position(2, 0.5f, s), 11);  // two points: no midpoint
  EXPECT_EQ(find_list_position(3, 0.5f, s), 13);  // empty list
}

// The cut at cosine 0.5 refuses turns sharper than 60 degrees. For (1.4, 1.0) the second leg is
// (0.4, 1.0), whose cosine is about 0.37, so the answer is -1 and not the cosine itself.
TEST_F(CurveBuildingTest, TurnCosineTable) {
  const Point3 a{0, 0, 0};
  const Point3 b{1, 0, 0};
  EXPECT_FLOAT_EQ(turn_cosine(a, b, 2, 0), 1.0f);
  EXPECT_FLOAT_EQ(turn_cosine(a, b, 2, 0.5f), 1.0f / std::sqrt(1.25f));
  EXPECT_EQ(turn_cosine(a, b, 1, 1), -1.0f);        // 90 degrees
  EXPECT_EQ(turn_cosine(a, b, 1.4f, 1.0f), -1.0f);  // about 68 degrees
  EXPECT_EQ(turn_cosine(a, b, 1, 0), -1.0f);        // zero step
  EXPECT_EQ(turn_cosine(a, a, 2, 0), -1.0f);
}

struct TurnCase {
  int list;
  Point3 a, b;
  int next;
};

// The step is first ordered along the list's sort coordinate, then the sign of the change across
// picks the list. For list 1, y falling as x rises gives 3 and y rising gives 4; list 2 swaps
// them. A change across of 0.05 is under t = 0.1 and gives 0.
TEST_F(CurveBuildingTest, TurnDirectionTable) {
  const std::vector<TurnCase> cases = {
      {1, {0, 0, 0}, {1, -1, 0}, 3},    {1, {0, 0, 0}, {1, 1, 0}, 4},
      {1, {0, 0, 0}, {1, 0.05f, 0}, 0}, {2, {0, 0, 0}, {1, -1, 0}, 4},
      {2, {0, 0, 0}, {1, 1, 0}, 3},     {1, {1, 1, 0}, {0, 0, 0}, 4},  // B lower: ordered by x
      {1, {0, 0, 0}, {0, 1, 0}, 4},                                    // tie: B is the higher one
      {1, {0, 1, 0}, {0, 0, 0}, 3},     {3, {0, 0, 0}, {-1, 1, 0}, 1},
      {3, {0, 0, 0}, {1, 1, 0}, 2},     {4, {0, 0, 0}, {-1, 1, 0}, 2},
      {4, {0, 0, 0}, {1, 1, 0}, 1},     {4, {0, 0, 0}, {0.05f, 1, 0}, 0},
  };
  for (const TurnCase& c : cases)
    EXPECT_EQ(choose_next_lists(c.list, c.a, c.b, kT), c.next)
        << c.list << " " << c.b.x << " " << c.b.y;
}

TEST_F(CurveBuildingTest, OrientationCodeTable) {
  const Point3 a{0, 0, 0};
  const Point3 up{1, 1, 0};
  EXPECT_EQ(set_orientation_code(a, up, 1, 1), -1);
  EXPECT_EQ(set_orientation_code(a, up, 2, 1), 1);
  EXPECT_EQ(set_orientation_code(a, up, 3, 1), 1);
  EXPECT_EQ(set_orientation_code(a, up, 4, 1), -1);
  EXPECT_EQ(set_orientation_code(up, a, 1, 1), 1);
  // This row changes both the direction and the seed of the earlier list 4 row, and the two
  // changes cancel.
  EXPECT_EQ(set_orientation_code(up, a, 4, -1), -1);
}

TEST_F(CurveBuildingTest, NextPointAbsorbsDuplicatesAndRefusesSharpTurns) {
  // list 1: B's near duplicate, a sharp turn, the straight continuation.
  BoundaryStore s = store_of({{1, 0, 0}, {1.05f, 0, 0}, {1.5f, -1.2f, 0}, {2, 0.1f, 0}});
  s.flag(1) = 0;  // B itself
  std::int32_t found = -1;
  float best = 0;
  // From B the sharp turn is the leg (0.5, -1.2) of length 1.3, with cosine about 0.38, below 0.5.
  // It is refused but not absorbed, so another curve can still use it.
  find_next_point(1, {0, 0, 0}, s.at(1), s, found, best, kW, kT, 1);
  EXPECT_EQ(found, 4);
  EXPECT_EQ(s.flag(2), 0);  // absorbed
  EXPECT_EQ(s.flag(3), 1);
  EXPECT_EQ(s.flag(4), 1);  // taking it is the caller's
}

TEST_F(CurveBuildingTest, NextPointModeZeroTakesANearPointInsteadOfAbsorbingIt) {
  BoundaryStore s = store_of({{1, 0, 0}, {1.05f, 0, 0}, {2, 0.1f, 0}});
  s.flag(1) = 0;
  std::int32_t found = -1;
  float best = 0;
  find_next_point(1, {0, 0, 0}, s.at(1), s, found, best, kW, kT, 0);
  EXPECT_EQ(found, 2);  // 0.05 off B's line: a candidate, the nearest
  EXPECT_EQ(s.flag(2), 1);
}

TEST_F(CurveBuildingTest, NextPointMoreThanFiveHigherIsNotTaken) {
  BoundaryStore s = store_of({{1, 0, 0}, {2, 0, 5.5f}});
  // Starting from -1 shows that the search itself writes 0 when nothing qualifies. The candidate
  // lies straight ahead in the plane, so its z step of 5.5 alone rules it out.
  std::int32_t found = -1;
  float best = 0;
  find_next_point(1, {0, 0, 0}, s.at(1), s, found, best, kW, kT, 1);
  EXPECT_EQ(found, 0);
}

TEST_F(CurveBuildingTest, NextPointKeepsTheFirstTenCandidates) {
  // Eleven candidates on line x = 2; the nearest comes last in list order and is not seen.
  std::vector<Point3> l{{1, 0, 0}};
  for (int i = 0; i < 10; ++i) l.push_back({2, 0.1f * static_cast<float>(i + 1), 0});
  l.push_back({2.001f, 0.0f, 0});
  BoundaryStore s = store_of(l);
  std::int32_t found = -1;
  float best = 0;
  find_next_point(1, {0, 0, 0}, s.at(1), s, found, best, kW, kT, 1);
  // Index 12 has a squared distance of about 1.002 and would beat index 2 at 1.01, but indices 2
  // to 11 have filled the ten places. Even the last of them, at y = 1.0, turns only 45 degrees and
  // so takes a place.
  EXPECT_EQ(found, 2);
}

TEST_F(CurveBuildingTest, StartWithNeighbourOnlyOnItsOwnLineIsRefused) {
  BoundaryStore s = store_of({{0, 0, 0}, {0, 0.5f, 0}});
  CurveCursor c;
  std::vector<Point3> out;
  follow_curve(s, c, kW, kT, 1, out);
  EXPECT_FALSE(c.found);
  EXPECT_TRUE(out.empty());
  // A refused start leaves both flags up, so the points remain available to later searches.
  EXPECT_EQ(s.flag(1), 1);
  EXPECT_EQ(s.flag(2), 1);
}

TEST_F(CurveBuildingTest, StartWritesTheCrossPointOfItsFirstStep) {
  // The step from (0, 0) to (1, -0.9) falls by more than t as x rises, so it turns from list 1
  // into list 3, whose point lies between the two ends.
  BoundaryStore s = store_of({{0, 0, 0}, {1, -0.9f, 0}}, {}, {{0.5f, -0.5f, 0}});
  CurveCursor c;
  std::vector<Point3> out;
  follow_curve(s, c, kW, kT, 1, out);
  ASSERT_TRUE(c.found);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].x, 0.5f);
  EXPECT_EQ(c.code, -1);
  EXPECT_EQ(c.b_index, 2);
  EXPECT_EQ(s.usable, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(CurveBuildingTest, TwoCrossPointsAreWrittenNearerFirst) {
  // List order puts 0.8 first because its y is lower. The squared distances from A are 1.28 and
  // 0.25, so the output order must come from distance.
  BoundaryStore s = store_of({{0, 0, 0}, {1, -0.9f, 0}}, {}, {{0.8f, -0.8f, 0}, {0.4f, -0.3f, 0}});
  CurveCursor c;
  std::vector<Point3> out;
  follow_curve(s, c, kW, kT, 1, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1].x, 0.4f);
  EXPECT_EQ(out[2].x, 0.8f);
}

TEST_F(CurveBuildingTest, ThreeCrossPointsPrintTheMessageAndWriteNone) {
  BoundaryStore s = store_of({{0, 0, 0}, {1, -0.9f, 0}}, {},
                             {{0.8f, -0.8f, 0}, {0.5f, -0.5f, 0}, {0.2f, -0.2f, 0}});
  CurveCursor c;
  std::vector<Point3> out;
  const std::string console = console_of([&] { follow_curve(s, c, kW, kT, 1, out); });
  EXPECT_NE(console.find("nbsol > 2 ????"), std::string::npos) << console;
  // Only the two ends of the step are written, and the three cross points keep their flags.
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(s.flag(3), 1);
  EXPECT_EQ(s.flag(4), 1);
  EXPECT_EQ(s.flag(5), 1);
}

TEST_F(CurveBuildingTest, StepWithoutTurnConsumesTheOtherFamilysPointsInItsBox) {
  // A straight step along y = 0: list 3's point in the box is used up, none written.
  BoundaryStore s = store_of({{0, 0, 0}, {1, 0.0f, 0}}, {}, {{0.5f, 0.02f, 0}});
  CurveCursor c;
  std::vector<Point3> out;
  follow_curve(s, c, kW, kT, 1, out);
  EXPECT_EQ(out.size(), 2u);
  // Its flag is cleared although it was not written, so no later search can pick it up.
  EXPECT_EQ(s.flag(3), 0);
}

TEST_F(CurveBuildingTest, StartNextToACrowdedCellIsRefusedAndGivenBack) {
  // X start A = (0, 0.2), reference y -2 from list 3's first point: k = 2, the cell y in
  // [-0.001, 1.001] next to A holds two usable list 3 points.
  BoundaryStore s =
      store_of({{0, 0.2f, 0}, {1, 0.2f, 0}}, {}, {{5, -2, 0}, {0.3f, 0.5f, 0}, {0.6f, 0.7f, 0}});
  EXPECT_EQ(check_start_cell(1, s.at(1), s, 0.990099f * kW), 0);
  // Index 4 is list 3's second point, as list 1 holds 1 and 2. Clearing it leaves one usable point
  // in the cell, and only more than one refuses the start.
  s.flag(4) = 0;
  EXPECT_EQ(check_start_cell(1, s.at(1), s, 0.990099f * kW), 999);
}

TEST_F(CurveBuildingTest, EmptyFirstCrossListTakesTheReferenceLineFromTheSecond) {
  // List 3 is empty: the reference y comes from list 4's first point (0.5), so A.y = 2.2 falls
  // in the cell y in [1.499, 2.501], which holds two usable points.
  BoundaryStore s =
      store_of({{0, 2.2f, 0}}, {}, {}, {{0.3f, 0.5f, 0}, {0.3f, 1.7f, 0}, {0.6f, 2.0f, 0}});
  EXPECT_EQ(check_start_cell(1, s.at(1), s, 0.990099f * kW), 0);
  // With both Y lists empty there is no reference line and nothing to crowd the cell, so the start
  // is allowed.
  BoundaryStore none = store_of({{0, 2.2f, 0}});
  EXPECT_EQ(check_start_cell(1, none.at(1), none, 0.990099f * kW), 999);
  // Y start with list 1 empty: x from list 2.
  BoundaryStore y = store_of({}, {{0.5f, 0, 0}, {1.7f, 0.3f, 0}, {2.0f, 0.6f, 0}}, {{2.2f, 0, 0}});
  // List 2 holds indices 1 to 3, so the Y start is index 4. Counted from x = 0.5, its 2.2 falls in
  // [1.499, 2.501] together with 1.7 and 2.0.
  EXPECT_EQ(check_start_cell(3, y.at(4), y, 0.990099f * kW), 0);
}

TEST_F(CurveBuildingTest, RestartWritesTheFirstPointAgain) {
  CurveCursor c;
  c.first = {1, 2, 3};
  std::vector<Point3> out;
  // The step A->B now runs from the saved second point back to F, so the search goes on beyond F
  // in the opposite direction.
  restart_at_first_point(c, {4, 5, 6}, out);
  EXPECT_EQ(c.a.x, 4.0f);
  EXPECT_EQ(c.b.z, 3.0f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].y, 2.0f);
}

TEST_F(CurveBuildingTest, LevelLinePrintsLastMinusFirstOfEachList) {
  const BoundaryStore s =
      store_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, {{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}});
  const std::string out = console_of([&] { print_level_line(5, s, 0); });
  // Last minus first is one less than the number of points: three points print 2, one point prints
  // 0 and the empty list 2 prints -1. The final 0 is the profile count.
  EXPECT_EQ(out, " NIV:    5     X1 X2 Y1 Y2 Z       2     -1      1      0      0\n");
  // Five digits do not fit the four-column field, which is then filled with asterisks.
  const std::string wide = console_of([&] { print_level_line(10000, s, 0); });
  EXPECT_NE(wide.find("NIV: ****"), std::string::npos) << wide;
}

}  // namespace
}  // namespace kvx::restloop
