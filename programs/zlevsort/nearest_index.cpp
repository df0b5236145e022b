#include "programs/zlevsort/nearest_index.h"

#include <algorithm>
#include <cmath>

namespace kvx::zlevsort {
namespace {

constexpr std::int32_t kLeafSize = 8;
// A REAL sum of three rounded squares of rounded differences is at least (1 - 2^-24)^5 times the
// exact value, less a few subnormal units when a square underflows; these margins cover both
// with room to spare.
constexpr double kRelativeMargin = 1e-5;
constexpr double kAbsoluteMargin = 1e-37;

bool finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

float coordinate(const Point3& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// A point whose distance d beats the best so far: strictly nearer, or as near with a lower
// number. With no best yet, best.distance is the limit and only strictly nearer counts.
bool beats(float d, int i, const NearestHit& best) {
  return d < best.distance || (best.index >= 0 && d == best.distance && i < best.index);
}

}  // namespace

NearestIndex::NearestIndex(std::span<const Point3> points, SquaredDistance distance)
    : points_(points),
      distance_(distance),
      leaf_of_(points.size(), -1),
      present_(points.size(), 0) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!finite(points[i])) continue;
    items_.push_back(static_cast<std::int32_t>(i));
    present_[i] = 1;
  }
  if (!items_.empty()) {
    nodes_.reserve(2 * items_.size() / kLeafSize + 2);
    build(0, static_cast<std::int32_t>(items_.size()), -1);
  }
}

std::int32_t NearestIndex::build(std::int32_t begin, std::int32_t end, std::int32_t parent) {
  const std::int32_t id = static_cast<std::int32_t>(nodes_.size());
  nodes_.emplace_back();
  Node node;
  node.begin = begin;
  node.end = end;
  node.parent = parent;
  node.alive = end - begin;
  node.min_index = items_[static_cast<std::size_t>(begin)];
  for (int a = 0; a < 3; ++a) {
    node.lo[a] = coordinate(points_[static_cast<std::size_t>(node.min_index)], a);
    node.hi[a] = node.lo[a];
  }
  for (std::int32_t k = begin; k < end; ++k) {
    const std::int32_t i = items_[static_cast<std::size_t>(k)];
    node.min_index = std::min(node.min_index, i);
    for (int a = 0; a < 3; ++a) {
      node.lo[a] = std::min(node.lo[a], coordinate(points_[static_cast<std::size_t>(i)], a));
      node.hi[a] = std::max(node.hi[a], coordinate(points_[static_cast<std::size_t>(i)], a));
    }
  }
  if (end - begin > kLeafSize) {
    // Split at the median of the widest axis; equal coordinates are ordered by number, so that
    // a cluster of equal points splits with its lower numbers on the left.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (double{node.hi[a]} - node.lo[a] > double{node.hi[axis]} - node.lo[axis]) axis = a;
    const std::int32_t mid = begin + (end - begin) / 2;
    std::nth_element(items_.begin() + begin, items_.begin() + mid, items_.begin() + end,
                     [&](std::int32_t a, std::int32_t b) {
                       const float ca = coordinate(points_[static_cast<std::size_t>(a)], axis);
                       const float cb = coordinate(points_[static_cast<std::size_t>(b)], axis);
                       return ca < cb || (ca == cb && a < b);
                     });
    node.left = build(begin, mid, id);
    node.right = build(mid, end, id);
  } else {
    for (std::int32_t k = begin; k < end; ++k)
      leaf_of_[static_cast<std::size_t>(items_[static_cast<std::size_t>(k)])] = id;
  }
  nodes_[static_cast<std::size_t>(id)] = node;
  return id;
}

void NearestIndex::remove(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= present_.size()) return;
  if (!present_[static_cast<std::size_t>(i)]) return;
  present_[static_cast<std::size_t>(i)] = 0;
  for (std::int32_t n = leaf_of_[static_cast<std::size_t>(i)]; n >= 0;
       n = nodes_[static_cast<std::size_t>(n)].parent)
    --nodes_[static_cast<std::size_t>(n)].alive;
}

double NearestIndex::lower_bound(const Node& node, const Point3& q) const {
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double c = coordinate(q, a);
    double d = 0.0;
    if (c < node.lo[a]) d = node.lo[a] - c;
    if (c > node.hi[a]) d = c - node.hi[a];
    sum += d * d;
  }
  return sum;
}

void NearestIndex::search(std::int32_t id, const Point3& q, NearestHit& best) const {
  const Node& node = nodes_[static_cast<std::size_t>(id)];
  if (node.alive == 0) return;
  const bool single_point =
      node.lo[0] == node.hi[0] && node.lo[1] == node.hi[1] && node.lo[2] == node.hi[2];
  if (single_point) {
    // Every point of the node has the same coordinates and so the same distance: decide with
    // the distance itself, and take the lowest present number.
    const float d = distance_(q, points_[static_cast<std::size_t>(node.min_index)]);
    if (!beats(d, node.min_index, best)) return;
  } else {
    const double bound = lower_bound(node, q) * (1.0 - kRelativeMargin) - kAbsoluteMargin;
    // Every point of the node is at least `bound` away: above the best, none can beat it.
    if (bound > double{best.distance}) return;
  }
  if (node.left < 0) {
    for (std::int32_t k = node.begin; k < node.end; ++k) {
      const std::int32_t i = items_[static_cast<std::size_t>(k)];
      if (!present_[static_cast<std::size_t>(i)]) continue;
      const float d = distance_(q, points_[static_cast<std::size_t>(i)]);
      if (beats(d, i, best)) best = {i, d};
    }
    return;
  }
  const Node& l = nodes_[static_cast<std::size_t>(node.left)];
  const Node& r = nodes_[static_cast<std::size_t>(node.right)];
  if (lower_bound(r, q) < lower_bound(l, q)) {
    search(node.right, q, best);
    search(node.left, q, best);
  } else {
    search(node.left, q, best);
    search(node.right, q, best);
  }
}

NearestHit NearestIndex::nearest(const Point3& q, float limit) const {
  NearestHit best{-1, limit};
  if (nodes_.empty() || !finite(q)) return best;
  search(0, q, best);
  return best;
}

NearestHit nearest_by_scan(std::span<const Point3> points, const std::vector<char>& present,
                           const Point3& q, float limit, SquaredDistance distance) {
  NearestHit best{-1, limit};
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!present[i]) continue;
    const float d = distance(q, points[i]);
    if (d < best.distance) best = {static_cast<int>(i), d};
  }
  return best;
}

}  // namespace kvx::zlevsort
