#include "programs/zlevsort/zone_tour.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"

namespace kvx::zlevsort {
namespace {

using testing::res_file;
using testing::tab_line;

// Zone k (from 1) holds records 2k and 2k + 1: its start and its end point.
struct ZoneSet {
  std::vector<Zone> zones;
  std::vector<Point3> records{{0, 0, 0}};  // record 1: the header
  void add(Point3 start, Point3 end) {
    const int first = static_cast<int>(records.size()) + 1;
    records.push_back(start);
    records.push_back(end);
    zones.push_back({first, first + 1, static_cast<int>(zones.size()) + 1, 1});
  }
  RecordXY xy() const {
    return [this](int r, float& x, float& y) {
      x = records[static_cast<std::size_t>(r - 1)].x;
      y = records[static_cast<std::size_t>(r - 1)].y;
    };
  }
};

class ZoneTour : public testing::ZlevsortTest {};

TEST_F(ZoneTour, NoZoneGivesAnEmptyTourWithoutReadingAnEntry) {
  ZoneSet s;
  EXPECT_TRUE(zone_tour(s.zones, s.xy()).empty());
}

TEST_F(ZoneTour, OneZoneGivesAnEmptyTour) {
  ZoneSet s;
  s.add({0, 0, 0}, {5, 0, 0});
  EXPECT_TRUE(zone_tour(s.zones, s.xy()).empty());
}

TEST_F(ZoneTour, TwoZonesOpenAtTheDearerJump) {
  // End of 1 (10, 0) to start of 2 (30, 0) costs 400; end of 2 (0, 1) to start of 1 costs 1:
  // the dearer jump enters zone 2, so the tour starts there.
  ZoneSet s;
  s.add({0, 0, 0}, {10, 0, 0});
  s.add({30, 0, 0}, {0, 1, 0});
  EXPECT_EQ(zone_tour(s.zones, s.xy()), (std::vector<int>{2, 1}));
  // Mirrored: the dearer jump enters zone 1.
  ZoneSet t;
  t.add({0, 0, 0}, {10, 0, 0});
  t.add({11, 0, 0}, {20, 0, 0});
  EXPECT_EQ(zone_tour(t.zones, t.xy()), (std::vector<int>{1, 2}));
}

TEST_F(ZoneTour, FourZonesOnALineInOrder) {
  ZoneSet s;
  for (float x : {0.0f, 10.0f, 30.0f, 60.0f}) s.add({x, 0, 0}, {x, 0, 0});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(zone_tour(s.zones, s.xy()), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ZoneTour, FourZonesNumberedOutOfLineOrder) {
  // The four points numbered 3, 1, 4, 2 along the line. Sorted: 1 to 3 (100), 3 to 1, 1 to 4
  // and 4 to 1 (400), then the 900s from 2 to 4 on. Accepted: 1 to 3, 4 to 1 (1 to 4 leaves 1
  // again), 2 to 4; 3 to 2 (3600) closes and opens the tour: it runs from x = 60 down.
  ZoneSet s;
  for (float x : {10.0f, 60.0f, 0.0f, 30.0f}) s.add({x, 0, 0}, {x, 0, 0});
  EXPECT_EQ(zone_tour(s.zones, s.xy()), (std::vector<int>{2, 4, 1, 3}));
}

TEST_F(ZoneTour, FreeJumpBetweenTouchingZonesIsReportedAndSkipped) {
  // Zone 1 ends where zone 2 starts; the tour is opened at the jump from 3 back to 1.
  ZoneSet s;
  s.add({0, 0, 0}, {10, 0, 0});
  s.add({10, 0, 0}, {20, 0, 0});
  s.add({25, 0, 0}, {30, 0, 0});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(zone_tour(s.zones, s.xy()), (std::vector<int>{1, 2, 3}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "pb avec indice_region:           3           4");
}

TEST_F(ZoneTour, EveryZoneIsEmittedWhenAllJumpsAreFree) {
  // Three closed zones at one point: every jump costs 0. Accepted: 1 to 2, 3 to 1, then 2 to 3
  // closes. Opened at the closing jump the tour is 3, 1, 2 (the last zone is not lost), each
  // free jump met on the way reported.
  ZoneSet s;
  for (int k = 0; k < 3; ++k) s.add({0, 0, 0}, {0, 0, 0});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(zone_tour(s.zones, s.xy()), (std::vector<int>{3, 1, 2}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "pb avec indice_region:           7           2\n"
            "pb avec indice_region:           3           4");
}

TEST_F(ZoneTour, EqualCostsKeepTheOrderOfTheSelectionSortExchanges) {
  // Costs 3, 5, 3, 1 in creation order: the exchange of the first with the 1 moves the first 3
  // behind the second, which a stable sort would not do.
  for (SortMethod m : {SortMethod::literal, SortMethod::fast}) {
    std::vector<Jump> jumps{{1, 0, 3.0f}, {2, 0, 5.0f}, {3, 0, 3.0f}, {4, 0, 1.0f}};
    sort_jumps(jumps, m);
    std::vector<int> from;
    for (const Jump& j : jumps) from.push_back(j.from);
    EXPECT_EQ(from, (std::vector<int>{4, 3, 1, 2}));
  }
}

std::vector<int> from_records(const std::vector<Jump>& jumps) {
  std::vector<int> from;
  for (const Jump& j : jumps) from.push_back(j.from);
  return from;
}

TEST_F(ZoneTour, FastSortMakesTheExchangesOfTheSelectionSort) {
  // Costs from a handful of values (runs of equal costs everywhere), spread costs, and costs
  // that are not numbers or infinite; the from field numbers the jumps in creation order.
  std::mt19937 rng(5107);
  for (int round = 0; round < 40; ++round) {
    const int count = std::uniform_int_distribution<int>(0, 400)(rng);
    std::vector<Jump> jumps;
    for (int k = 0; k < count; ++k) {
      float cost = static_cast<float>(std::uniform_int_distribution<int>(0, 4)(rng));
      if (round % 4 == 1) cost = std::uniform_real_distribution<float>(0.0f, 1e6f)(rng);
      if (round % 4 == 2 && k % 17 == 3) cost = std::numeric_limits<float>::infinity();
      if (round % 4 == 3 && k % 29 == 5) cost = std::numeric_limits<float>::quiet_NaN();
      jumps.push_back({k + 1, 0, cost});
    }
    std::vector<Jump> literal = jumps;
    sort_jumps(literal, SortMethod::literal);
    sort_jumps(jumps, SortMethod::fast);
    ASSERT_EQ(from_records(jumps), from_records(literal)) << "round " << round;
  }
}

TEST_F(ZoneTour, FastTourIsTheLiteralTourOnLatticeZones) {
  // Starts and ends on a 4 x 4 lattice: many equal jump costs and touching zones.
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> cell(0, 3);
  for (int round = 0; round < 30; ++round) {
    ZoneSet s;
    const int n = std::uniform_int_distribution<int>(2, 40)(rng);
    for (int k = 0; k < n; ++k)
      s.add({float(cell(rng)), float(cell(rng)), 0}, {float(cell(rng)), float(cell(rng)), 0});
    ::testing::internal::CaptureStdout();
    const std::vector<int> literal = zone_tour(s.zones, s.xy(), SortMethod::literal);
    std::string literal_out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zone_tour(s.zones, s.xy(), SortMethod::fast), literal) << "round " << round;
    // A console line ends when the next one starts: a capture may open with the end of the
    // line before it.
    std::string fast_out = ::testing::internal::GetCapturedStdout();
    for (std::string* out : {&literal_out, &fast_out})
      if (out->starts_with('\n')) out->erase(0, 1);
    EXPECT_EQ(fast_out, literal_out);
  }
}

TEST_F(ZoneTour, JumpsAreMadePairByPairBothWays) {
  ZoneSet s;
  s.add({0, 0, 0}, {1, 0, 0});
  s.add({3, 0, 0}, {0, 2, 0});
  s.add({0, 5, 0}, {4, 4, 0});
  const std::vector<Jump> j = build_jumps(s.zones, s.xy());
  ASSERT_EQ(j.size(), 6u);
  const std::vector<std::vector<float>> want{{3, 4, 4},  {5, 2, 4}, {3, 6, 26},
                                             {7, 2, 32}, {5, 6, 9}, {7, 4, 17}};
  for (std::size_t i = 0; i < j.size(); ++i) {
    EXPECT_EQ(j[i].from, want[i][0]) << i;
    EXPECT_EQ(j[i].to, want[i][1]) << i;
    EXPECT_EQ(j[i].cost, want[i][2]) << i;
  }
}

TEST_F(ZoneTour, FromTheFilesSkippingLinesThatAreNoZone) {
  // Four line zones on x = 0, 10, 30, 60, and a line whose last record does not exceed its
  // first between them: it takes no zone number.
  std::vector<Point3> pts;
  for (float x : {0.0f, 10.0f, 30.0f, 60.0f}) {
    pts.push_back({x, 0, 0});
    pts.push_back({x, 1, 0});
  }
  write("kvxfin.res", res_file(2.0f, pts));
  write("kvxfin.tab", tab_line({2, 3, 1, 1}) + tab_line({4, 5, 2, 1}) + tab_line({6, 6, 7, 1}) +
                          tab_line({6, 7, 3, 1}) + tab_line({8, 9, 4, 1}));
  const std::vector<Zone> zones = read_zones();
  ASSERT_EQ(zones.size(), 4u);
  EXPECT_EQ(zones[2].region, 3);
  EXPECT_EQ(solve_zone_path().order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ZoneTour, TenThousandZonesFitAndTheNextIsFatal) {
  std::string tab;
  for (int k = 0; k < 10000; ++k) tab += tab_line({2, 3, k + 1, 1});
  write("kvxfin.tab", tab);
  EXPECT_EQ(read_zones().size(), 10000u);
  write("kvxfin.tab", tab + tab_line({2, 3, 10001, 1}));
  EXPECT_EXIT(read_zones(), ::testing::ExitedWithCode(0), "");
  const std::string log = read("kvxerror.prg");
  EXPECT_NE(log.find(" Error number   11 : trop de zones dans lit_tab\r\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace kvx::zlevsort
