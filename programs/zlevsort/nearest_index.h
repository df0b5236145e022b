// Nearest remaining point, with points taken out as a greedy walk uses them.
//
// The walks of zlevsort (regions from end to nearest start, split descendants by nearest
// centroid) scan every remaining point in number order for the smallest REAL squared distance,
// a point winning only when strictly nearer than the best so far, which starts at a limit. The
// answer is therefore: among the remaining points whose distance d, as the caller computes it,
// satisfies d < limit, the one with the smallest d, the lowest number on a tie; none when no
// distance is below the limit (a distance that is not a number never is).
//
// NearestIndex gives that same answer through a k-d tree over the points, in O(log n) per query
// on spread points instead of O(n). The distance itself is the caller's function, evaluated on
// every candidate exactly as the scan evaluates it, so ties and rounding come out the same. The
// tree only decides which points need not be looked at, from a lower bound of the squared
// Euclidean distance to a node's box computed in double and shrunk by a margin that covers the
// rounding of a REAL sum of three squares (a few units in 2^-24, plus underflow). The distance
// function must therefore be the squared distance over x, y, z (or over x, y with every z equal)
// computed in REAL arithmetic.
//
// Points with a coordinate that is not finite are never in the tree: their distance to any
// point is infinite or not a number, never below a limit. A query point that is not finite finds
// nothing for the same reason.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "curves/geometry/point.h"

namespace kvx::zlevsort {

// The literal scan, kept beside the index for the tests and benchmarks.
enum class SearchMethod { literal, fast };

using SquaredDistance = float (*)(const Point3& query, const Point3& point);

struct NearestHit {
  int index = -1;  // -1: none below the limit
  float distance = 0.0f;
};

class NearestIndex {
 public:
  // Points 0..n-1, all present.
  NearestIndex(std::span<const Point3> points, SquaredDistance distance);

  // Takes point i out (a point already out, or never in the tree, is left alone).
  void remove(int i);

  // The remaining point nearest to q below `limit`, lowest number on a tie.
  NearestHit nearest(const Point3& q, float limit) const;

 private:
  struct Node {
    float lo[3];
    float hi[3];
    std::int32_t begin = 0;  // items_[begin, end)
    std::int32_t end = 0;
    std::int32_t left = -1;  // children; -1 in a leaf
    std::int32_t right = -1;
    std::int32_t parent = -1;
    std::int32_t alive = 0;      // points of the subtree still present
    std::int32_t min_index = 0;  // lowest point number of the subtree, present or not
  };

  std::int32_t build(std::int32_t begin, std::int32_t end, std::int32_t parent);
  double lower_bound(const Node& node, const Point3& q) const;
  void search(std::int32_t node, const Point3& q, NearestHit& best) const;

  std::span<const Point3> points_;
  SquaredDistance distance_;
  std::vector<Node> nodes_;
  std::vector<std::int32_t> items_;    // point numbers, grouped by leaf
  std::vector<std::int32_t> leaf_of_;  // leaf of each point, -1 when not in the tree
  std::vector<char> present_;
};

// The literal scan over the points with present[i] set.
NearestHit nearest_by_scan(std::span<const Point3> points, const std::vector<char>& present,
                           const Point3& q, float limit, SquaredDistance distance);

}  // namespace kvx::zlevsort
