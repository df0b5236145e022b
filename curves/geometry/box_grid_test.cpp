// The grid's one promise: every item whose box holds a point is among the point's candidates,
// ascending, whatever the boxes; and its size stays linear in the number of items.
#include "curves/geometry/box_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace kvx {
namespace {

bool holds(const GridBox& b, double x, double y) {
  return b.xmin <= x && x <= b.xmax && b.ymin <= y && y <= b.ymax;
}

void expect_superset(const std::vector<GridBox>& boxes,
                     const std::vector<std::pair<double, double>>& points) {
  const BoxGrid grid(boxes);
  for (const auto& [x, y] : points) {
    const std::span<const int> c = grid.candidates(x, y);
    ASSERT_TRUE(std::is_sorted(c.begin(), c.end()));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (holds(boxes[i], x, y)) {
        ASSERT_TRUE(std::binary_search(c.begin(), c.end(), static_cast<int>(i)))
            << "box " << i << " holds (" << x << ", " << y << ") but is not a candidate";
      }
    }
  }
}

TEST(BoxGrid, EveryHoldingBoxIsACandidate) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(-50.0, 50.0), size(0.0, 3.0);
  std::vector<GridBox> boxes;
  for (int i = 0; i < 2000; ++i) {
    const double x = at(rng), y = at(rng);
    // Now and then a long thin box or a point box.
    const double w = i % 50 == 0 ? 80.0 : size(rng), h = i % 7 == 0 ? 0.0 : size(rng);
    boxes.push_back({x, x + w, y, y + h});
  }
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 3000; ++i) points.emplace_back(at(rng), at(rng));
  // Points on the bounds themselves.
  for (int i = 0; i < 200; ++i) {
    points.emplace_back(boxes[i].xmin, boxes[i].ymin);
    points.emplace_back(boxes[i].xmax, boxes[i].ymax);
  }
  expect_superset(boxes, points);
}

TEST(BoxGrid, InfiniteBoundsEmptyAndNotANumberBoxes) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<GridBox> boxes = {
      {0, 1, 0, 1},   {-inf, 0, 5, 6},    {2, inf, -inf, inf},  {3, 2, 0, 1},
      {nan, 1, 0, 1}, {1e30, 1e30, 0, 0}, {-1e30, -1e30, 0, 0}, {0.5, 0.5, 0.5, 0.5}};
  const std::vector<std::pair<double, double>> points = {
      {0.5, 0.5}, {-1e300, 5.5}, {-inf, 5.5}, {inf, 0}, {1e30, 0}, {-1e30, 0}, {2.5, 0.5}, {0, 0}};
  expect_superset(boxes, points);
  const BoxGrid grid(boxes);
  EXPECT_TRUE(grid.candidates(nan, 0.5).empty());
  // The empty box and the box with a bound that is not a number are never candidates.
  for (double x : {0.5, 2.5})
    for (int item : grid.candidates(x, 0.5)) EXPECT_TRUE(item != 3 && item != 4);
}

// The items a literal scan over every box gives for a point, in item order.
std::vector<int> literal_scan(const std::vector<GridBox>& boxes, double x, double y) {
  std::vector<int> r;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (holds(boxes[i], x, y)) r.push_back(static_cast<int>(i));
  return r;
}

// The candidates that pass the exact test, in the order given.
std::vector<int> filtered(const BoxGrid& grid, const std::vector<GridBox>& boxes, double x,
                          double y) {
  std::vector<int> r;
  for (const int i : grid.candidates(x, y))
    if (holds(boxes[static_cast<std::size_t>(i)], x, y)) r.push_back(i);
  return r;
}

TEST(BoxGrid, FilteredCandidatesAreTheLiteralScanOnLatticeAndExtremeBoxes) {
  // Bounds and points on a lattice of 0.25 (exact in binary), so that points fall exactly on
  // box bounds and on cell borders; mixed with point and line boxes, inverted boxes, bounds that
  // are infinite or not a number, and coordinates far out. The exact test applied to the
  // candidates must give the literal scan's items, in the same order, none twice.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double extremes[] = {inf, -inf, nan, 1e300, -1e300, 3.4e38, -3.4e38, 1e7, -1e7};
  std::mt19937 rng(31337);
  for (const double origin : {0.0, 99999.0, 1e7, -2.5e30}) {
    for (const int n : {1, 7, 300, 1500}) {
      std::uniform_int_distribution<int> lattice(-80, 80), size(0, 12), kind(0, 19);
      auto at = [&] { return origin + 0.25 * lattice(rng); };
      auto extreme = [&] { return extremes[rng() % std::size(extremes)]; };
      std::vector<GridBox> boxes;
      for (int i = 0; i < n; ++i) {
        const double x = at(), y = at();
        GridBox b{x, x + 0.25 * size(rng), y, y + 0.25 * size(rng)};
        switch (kind(rng)) {
          case 0:  // a point
            b.xmax = b.xmin;
            b.ymax = b.ymin;
            break;
          case 1:  // a vertical line
            b.xmax = b.xmin;
            break;
          case 2:  // inverted: holds no point
            std::swap(b.xmin, b.xmax);
            b.xmin += 0.25;
            break;
          case 3:
            b.xmin = extreme();
            break;
          case 4:
            b.ymax = extreme();
            break;
          case 5:
            b = {-inf, inf, -inf, inf};
            break;
          default:
            break;
        }
        boxes.push_back(b);
      }
      std::vector<std::pair<double, double>> points;
      for (int i = 0; i < 2000; ++i) points.emplace_back(at(), at());
      for (const GridBox& b : boxes) {
        points.emplace_back(b.xmin, b.ymin);
        points.emplace_back(b.xmax, b.ymax);
        points.emplace_back(b.xmin, b.ymax);
        points.emplace_back(std::nextafter(b.xmin, -inf), b.ymin);
        points.emplace_back(b.xmax, std::nextafter(b.ymax, inf));
      }
      for (int i = 0; i < 50; ++i) {
        points.emplace_back(extreme(), at());
        points.emplace_back(at(), extreme());
      }
      const BoxGrid grid(boxes);
      for (const auto& [x, y] : points) {
        ASSERT_EQ(filtered(grid, boxes, x, y), literal_scan(boxes, x, y))
            << "origin " << origin << ", " << n << " boxes, point (" << x << ", " << y << ")";
        const std::span<const int> c = grid.candidates(x, y);
        ASSERT_TRUE(std::adjacent_find(c.begin(), c.end(), std::greater_equal<int>()) == c.end())
            << "candidates not strictly ascending at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(BoxGrid, NoBoxesNoCandidates) {
  const BoxGrid grid(std::vector<GridBox>{});
  EXPECT_TRUE(grid.candidates(0, 0).empty());
  const BoxGrid empty_default;
  EXPECT_TRUE(empty_default.candidates(0, 0).empty());
}

TEST(BoxGrid, SmallBoxesGiveFewCandidates) {
  // 10,000 unit boxes on a 100 x 100 lattice: a point sees a handful, not thousands.
  std::vector<GridBox> boxes;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) boxes.push_back({i * 2.0, i * 2.0 + 1, j * 2.0, j * 2.0 + 1});
  const BoxGrid grid(boxes);
  EXPECT_LE(grid.candidates(51.5, 77.5).size(), 16u);
}

}  // namespace
}  // namespace kvx
