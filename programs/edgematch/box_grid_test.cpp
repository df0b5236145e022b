// The grid's one promise: every item whose box holds a point is among the point's candidates,
// ascending, whatever the boxes; and its size stays linear in the number of items.
#include "programs/edgematch/box_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace kvx::edgematch {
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
}  // namespace kvx::edgematch
