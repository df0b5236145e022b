#include "programs/zlevsort/region_order.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"

namespace kvx::zlevsort {
namespace {

using testing::res_record;
using testing::tab_line;
using testing::TableBuilder;
using Contour = TableBuilder::Contour;

// One chain per contour of sub-level 1 and one region per chain.
struct OneContourRegions {
  Chains chains;
  Regions regions;
  explicit OneContourRegions(int contours) {
    for (int c = 1; c <= contours; ++c) {
      chains.members.entries.push_back(c);
      chains.members.close_item();
      chains.branches.close_item();
      regions.entries.push_back(c);
      regions.close_item();
    }
  }
};

Contour square(float x, float y, float z, float side) {
  return {{x, y, z}, {x + side, y, z}, {x + side, y + side, z}, {x, y + side, z}, {x, y, z}};
}

class RegionOrder : public testing::ZlevsortTest {
 protected:
  void open_output() {
    ASSERT_EQ(open_direct_file(kOutResUnit, "$TMP/kvxt1.res", 2, 16), 0);
    int code = 0;
    open_text_file(kOutTabUnit, "$TMP/kvxt1.tab", 2, code);
    ASSERT_EQ(code, 0);
  }
  void close_output() {
    numio::close(kOutResUnit);
    numio::close(kOutTabUnit);
  }
};

TEST_F(RegionOrder, LongPieceInThreeWindowsIsOneLineWithSharedPointsOnce) {
  Contour c;
  for (int i = 0; i < 250; ++i) c.push_back({static_cast<float>(i), 0, 1});
  TableBuilder b;
  b.sublevel({c}, 0.0f);
  ASSERT_EQ(b.tables().window_count(), 3);
  OneContourRegions cr(1);
  open_output();
  OutputState out{2, 5};
  write_region({b.tables(), cr.chains, cr.regions}, 1, out);
  close_output();
  EXPECT_EQ(out.next_record, 252);
  EXPECT_EQ(out.n, 6);
  EXPECT_EQ(read("kvxt1.tab"), tab_line({2, 251, 5, 1}));
  const std::string res = read("kvxt1.res");
  ASSERT_EQ(res.size(), 16u * 251);
  for (int i : {0, 99, 100, 249})
    EXPECT_EQ(res.substr(16u * static_cast<std::size_t>(i + 1), 16),
              res_record(static_cast<float>(i), 0, 1))
        << i;
}

TEST_F(RegionOrder, CentreContoursShareOneNumber) {
  TableBuilder b;
  b.sublevel({square(0, 0, 0, 1), square(5, 0, 0, 1), square(9, 0, 0, 1)}, 0.0f);
  open_output();
  OutputState out{2, 3};
  write_level_contours(b.tables(), 1, out);
  close_output();
  EXPECT_EQ(out.n, 4);
  EXPECT_EQ(read("kvxt1.tab"),
            tab_line({2, 6, 3, 0}) + tab_line({7, 11, 3, 0}) + tab_line({12, 16, 3, 0}));
  // An empty centre sub-level still takes its number.
  TableBuilder empty;
  OutputState none{2, 3};
  write_level_contours(empty.tables(), 1, none);
  EXPECT_EQ(none.n, 4);
}

TEST_F(RegionOrder, TopZOrderDecreasingLowestNumberOnTies) {
  TableBuilder b;
  b.sublevel({square(0, 0, 30, 1), square(5, 0, 50, 1), square(9, 0, 50, 1)}, 0.0f);
  OneContourRegions cr(3);
  for (SearchMethod m : {SearchMethod::literal, SearchMethod::fast})
    EXPECT_EQ(top_z_region_order({b.tables(), cr.chains, cr.regions}, {}, m),
              (std::vector<int>{2, 3, 1}));
}

TEST_F(RegionOrder, NearestOrderStartsAtRegionOneAndTakesTheLowestOnTies) {
  // Region 1 ends at (0, 1) (the last point but one of its square). Starts: 2 at (0, 20),
  // 3 at (0, 5), 4 at (0, -3): 3 and 4 are both 16 away, 3 wins; from 3's end (0, 6) 4 is 81
  // away and 2 is 196: the order is 1, 3, 4, 2.
  TableBuilder b;
  b.sublevel({square(0, 0, 0, 1), square(0, 20, 0, 1), square(0, 5, 0, 1), square(0, -3, 0, 1)},
             0.0f);
  OneContourRegions cr(4);
  const LevelRegions lr{b.tables(), cr.chains, cr.regions};
  EXPECT_EQ(region_end_point(lr, 1).y, 1.0f);
  // Two starts equally near: the lower number first.
  TableBuilder t;
  t.sublevel({square(0, 0, 0, 1), square(10, 1, 0, 1), square(-10, 1, 0, 1)}, 0.0f);
  OneContourRegions cr3(3);
  for (SearchMethod m : {SearchMethod::literal, SearchMethod::fast}) {
    EXPECT_EQ(nearest_region_order(lr, {}, m), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(nearest_region_order({t.tables(), cr3.chains, cr3.regions}, {}, m),
              (std::vector<int>{1, 2, 3}));
  }
}

TEST_F(RegionOrder, FastOrdersAreTheLiteralOrdersOnLatticeLevels) {
  // Squares with corners on a small lattice and z from a few values: equal distances, equal
  // tops and repeated starts everywhere; with elimination none of these one-piece regions is
  // eligible and both orders are empty.
  std::mt19937 rng(5106);
  std::uniform_int_distribution<int> cell(0, 5), level(0, 3);
  for (int round = 0; round < 12; ++round) {
    const int n = std::uniform_int_distribution<int>(1, 300)(rng);
    std::vector<Contour> contours;
    for (int k = 0; k < n; ++k) {
      const float x = float(cell(rng)), y = float(cell(rng)), z = float(level(rng));
      contours.push_back(square(x, y, z, float(1 + cell(rng) % 2)));
    }
    TableBuilder b;
    b.sublevel(contours, 0.0f);
    OneContourRegions cr(n);
    const LevelRegions lr{b.tables(), cr.chains, cr.regions};
    for (const RegionOptions o : {RegionOptions{}, RegionOptions{true, false}}) {
      EXPECT_EQ(nearest_region_order(lr, o, SearchMethod::fast),
                nearest_region_order(lr, o, SearchMethod::literal))
          << round;
      EXPECT_EQ(top_z_region_order(lr, o, SearchMethod::fast),
                top_z_region_order(lr, o, SearchMethod::literal))
          << round;
    }
  }
}

TEST_F(RegionOrder, SinglePieceRegionsAreEliminatedOnlyWhenAsked) {
  // Contour 1: one piece. Contour 2: two pieces (its second window starts with a fresh point).
  LevelTables t;
  t.points = {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}};
  t.rows.assign(3, WindowRow{-1, 9, -1, 1});
  t.window_first = {1, 3, 5};
  t.window_last = {2, 4, 6};
  t.courbe = {1, 2, 4};
  t.niveau = {1, 3};
  OneContourRegions cr(2);
  const LevelRegions lr{t, cr.chains, cr.regions};
  EXPECT_TRUE(region_eligible(lr, 1, {}));
  EXPECT_FALSE(region_eligible(lr, 1, {true, false}));
  EXPECT_TRUE(region_eligible(lr, 2, {true, false}));
  EXPECT_EQ(nearest_region_order(lr, {true, false}), (std::vector<int>{2}));
  open_output();
  OutputState out;
  write_region(lr, 2, out);
  close_output();
  EXPECT_EQ(read("kvxt1.tab"), tab_line({2, 3, 1, 2}) + tab_line({4, 5, 2, 2}));
}

TEST_F(RegionOrder, OnePointLastWindowEndsAtTheRegionStart) {
  TableBuilder b;
  b.sublevel({square(0, 0, 0, 1), {{7, 7, 0}}}, 0.0f);
  OneContourRegions cr(2);
  const LevelRegions lr{b.tables(), cr.chains, cr.regions};
  const Point3 end = region_end_point(lr, 2);
  EXPECT_EQ(end.x, 7.0f);
  EXPECT_EQ(end.y, 7.0f);
}

TEST_F(RegionOrder, TourRegionsComeFromTheirOwnZoneLines) {
  // Region 1 is a single point: its kvxfin.tab line is no zone. Regions 2, 3 and 4 are squares
  // at x = 0, 10, 30, each entered and left at its corner (x, 0). Without the zone's own
  // region every zone would be written as the region one place before it.
  TableBuilder b;
  b.sublevel({{{50, 50, 0}}, square(0, 0, 0, 1), square(10, 0, 0, 1), square(30, 0, 0, 1)}, 0.0f);
  OneContourRegions cr(4);
  const std::vector<int> order = tour_region_order({b.tables(), cr.chains, cr.regions}, {});
  EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 1}));
  EXPECT_EQ(read("kvxfin.tab"), tab_line({2, 2, 1, 1}) + tab_line({3, 7, 2, 1}) +
                                    tab_line({8, 12, 3, 1}) + tab_line({13, 17, 4, 1}));
  std::string eli;
  for (std::int32_t r : {1, 2, 3, 4}) eli += testing::word(r);
  EXPECT_EQ(read("eli_reg.tab"), eli);
}

TEST_F(RegionOrder, OneEligibleRegionUnderTheTourIsWritten) {
  TableBuilder b;
  b.sublevel({square(0, 0, 0, 1)}, 0.0f);
  OneContourRegions cr(1);
  EXPECT_EQ(tour_region_order({b.tables(), cr.chains, cr.regions}, {}), (std::vector<int>{1}));
}

TEST_F(RegionOrder, HundredRegionsFallBackToTheNearestOrder) {
  // Squares on a line numbered from the far end: the tour and the nearest order differ.
  for (int count : {99, 100}) {
    reset_state();
    write("chemin.tmp", "");
    TableBuilder b;
    std::vector<Contour> cs;
    for (int k = 0; k < count; ++k)
      cs.push_back(square(static_cast<float>(3 * (k % 2 ? k : -k)), 0, 0, 1));
    b.sublevel(cs, 0.0f);
    OneContourRegions cr(count);
    const LevelRegions lr{b.tables(), cr.chains, cr.regions};
    open_output();
    OutputState out;
    ::testing::internal::CaptureStdout();
    order_regions(lr, {}, out);
    const std::string console = ::testing::internal::GetCapturedStdout();
    close_output();
    EXPECT_NE(console.find("REG: "), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(dir_ / "kvxfin.tab"), count == 99) << count;
    std::filesystem::remove(dir_ / "kvxfin.tab");
  }
}

}  // namespace
}  // namespace kvx::zlevsort
