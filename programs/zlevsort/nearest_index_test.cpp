// The k-d tree answers of the nearest remaining point against the literal scan, and the greedy
// walks built on it (regions by nearest start, regions by top Z) against their literal forms,
// on seeded random inputs with many equal distances.
#include "programs/zlevsort/nearest_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "curves/geometry/distance.h"
#include "programs/zlevsort/chains_regions.h"
#include "programs/zlevsort/region_order.h"

namespace kvx::zlevsort {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Shape { lattice, spread, flat, wild };

// Points of one shape: a 4 x 4 x 2 lattice (duplicates and equal distances everywhere), spread
// reals, a plane of equal z, or a mix of lattice points, far points whose squared distances
// overflow or pass the search start, and coordinates that are not numbers.
Point3 random_point(std::mt19937& rng, Shape shape) {
  std::uniform_int_distribution<int> cell(0, 3);
  std::uniform_real_distribution<float> real(-50.0f, 50.0f);
  switch (shape) {
    case Shape::lattice:
      return {float(cell(rng)), float(cell(rng)), float(cell(rng) % 2)};
    case Shape::spread:
      return {real(rng), real(rng), real(rng)};
    case Shape::flat:
      return {real(rng), float(cell(rng)), 7.0f};
    case Shape::wild: {
      switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0:
          return {2e19f, float(cell(rng)), 0.0f};
        case 1:
          return {float(cell(rng)), -3e18f, 1.0f};
        case 2:
          return {kNaN, 1.0f, 1.0f};
        case 3:
          return {1.0f, 1.0f, kInf};
        case 4:
          return {1e-23f * float(cell(rng)), 1e-22f * float(cell(rng)), 0.0f};
        default:
          return {float(cell(rng)), float(cell(rng)), float(cell(rng) % 2)};
      }
    }
  }
  return {};
}

std::vector<Point3> random_points(std::mt19937& rng, Shape shape, int n) {
  std::vector<Point3> p(static_cast<std::size_t>(n));
  for (Point3& q : p) q = random_point(rng, shape);
  return p;
}

float xy_only(const Point3& a, const Point3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

TEST(NearestIndex, AgreesWithTheScanWhilePointsAreTakenOut) {
  std::mt19937 rng(20261227);
  for (Shape shape : {Shape::lattice, Shape::spread, Shape::flat, Shape::wild}) {
    for (int n : {1, 2, 9, 40, 700}) {
      const std::vector<Point3> points = random_points(rng, shape, n);
      const SquaredDistance dist = shape == Shape::flat ? &xy_only : &sqdist3;
      NearestIndex index(points, dist);
      std::vector<char> present(points.size(), 1);
      for (int step = 0; step < 2 * n; ++step) {
        const Point3 q = random_point(rng, shape);
        for (float limit : {1e37f, 2.0f, 0.0f}) {
          const NearestHit want = nearest_by_scan(points, present, q, limit, dist);
          const NearestHit got = index.nearest(q, limit);
          ASSERT_EQ(got.index, want.index) << int(shape) << " n " << n << " step " << step;
          if (want.index >= 0) {
            ASSERT_EQ(got.distance, want.distance);
          }
        }
        const int out = std::uniform_int_distribution<int>(0, n - 1)(rng);
        index.remove(out);
        present[static_cast<std::size_t>(out)] = 0;
      }
    }
  }
}

TEST(NearestIndex, EqualPointsGoToTheLowestNumberLeft) {
  const std::vector<Point3> points(50, Point3{1.0f, 2.0f, 3.0f});
  NearestIndex index(points, &sqdist3);
  for (int i : {0, 1, 2, 10, 11}) index.remove(i);
  const NearestHit hit = index.nearest({0.0f, 0.0f, 0.0f}, 1e37f);
  EXPECT_EQ(hit.index, 3);
  EXPECT_EQ(hit.distance, 14.0f);
  // Exactly at the limit is not below it.
  EXPECT_EQ(index.nearest({0.0f, 0.0f, 0.0f}, 14.0f).index, -1);
  EXPECT_EQ(index.nearest({kNaN, 0.0f, 0.0f}, 1e37f).index, -1);
}

TEST(NearestStartWalk, FastOrderIsTheLiteralOrder) {
  std::mt19937 rng(7);
  for (Shape shape : {Shape::lattice, Shape::spread, Shape::flat, Shape::wild}) {
    for (int n : {0, 1, 2, 3, 17, 300, 2000}) {
      for (int round = 0; round < 3; ++round) {
        const std::vector<Point3> starts = random_points(rng, shape, n);
        // Ends near the starts of other regions, so that steps meet equal distances.
        std::vector<Point3> ends = random_points(rng, shape, n);
        std::vector<char> eligible(static_cast<std::size_t>(n), 1);
        std::bernoulli_distribution out(round == 0 ? 0.0 : 0.3);
        for (char& e : eligible) e = out(rng) ? 0 : 1;
        const std::vector<int> literal =
            nearest_start_walk(starts, ends, eligible, SearchMethod::literal);
        ASSERT_EQ(nearest_start_walk(starts, ends, eligible, SearchMethod::fast), literal)
            << int(shape) << " n " << n << " round " << round;
      }
    }
  }
}

TEST(NearestStartWalk, TiesGoToTheLowerRegionAndFarStartsEndTheWalk) {
  // Region 1 ends at the origin; regions 2 and 3 start one unit away on either side, region 4
  // two units away; region 5 starts so far that its squared distance passes the search start.
  const std::vector<Point3> starts = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {2, 0, 0}, {4e18f, 0, 0}};
  const std::vector<Point3> ends = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  const std::vector<char> eligible(5, 1);
  for (SearchMethod m : {SearchMethod::literal, SearchMethod::fast})
    EXPECT_EQ(nearest_start_walk(starts, ends, eligible, m), (std::vector<int>{1, 2, 3, 4}));
}

TEST(NearestCentroidWalk, FastWalkIsTheLiteralWalk) {
  // Centroids lie in the plane z = 0; the wild shape brings far and unnumbered centroids, after
  // which the walk falls back to list order.
  std::mt19937 rng(5108);
  for (Shape shape : {Shape::lattice, Shape::spread, Shape::wild}) {
    for (int n : {0, 1, 2, 5, 60, 1500}) {
      std::vector<Point3> cen = random_points(rng, shape, n);
      for (Point3& c : cen) c.z = 0.0f;
      const std::vector<int> literal = nearest_centroid_walk(cen, PairMethod::literal);
      ASSERT_EQ(literal.size(), cen.size());
      ASSERT_EQ(nearest_centroid_walk(cen, PairMethod::fast), literal) << int(shape) << " n " << n;
    }
  }
}

TEST(DecreasingTopOrder, StableSortIsTheRepeatedPick) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> level(-2, 5);
  for (int n : {0, 1, 3, 50, 1000}) {
    std::vector<float> tops(static_cast<std::size_t>(n));
    for (float& t : tops) {
      const int v = level(rng);
      t = v == -2 ? kNoTopZ : (v == -1 ? -1e6f : 10.0f * float(v));
    }
    const std::vector<int> literal = decreasing_top_order(tops, SearchMethod::literal);
    EXPECT_EQ(decreasing_top_order(tops, SearchMethod::fast), literal) << n;
  }
  EXPECT_EQ(decreasing_top_order({30.0f, 50.0f, 50.0f}, SearchMethod::fast),
            (std::vector<int>{2, 3, 1}));
}

}  // namespace
}  // namespace kvx::zlevsort
