/*
 * Pairs the contours of consecutive sub-levels and stores the relation in a Correspondence as flat
 * lists with 1-based ranges. Cheap filters (contour boxes in a uniform grid, segment boxes per
 * window) only narrow the candidates; the exact window or distance tests decide every entry, so
 * both pair methods agree. correspondance must run first, since build_ascendants inverts its
 * descendant ranges and list_branches searches them. Contours, windows, points and list positions
 * count from 1, hence the many "- 1" offsets where vectors are indexed.
 */
#include "programs/zlevsort/correspondence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "curves/geometry/box_grid.h"
#include "curves/geometry/distance.h"
#include "curves/geometry/xy_windows.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::zlevsort {

namespace {

bool rows_overlap(const WindowRow& a, const WindowRow& b) {
  // The two structs order their bounds differently: WindowRow goes xmin, xmax, ymin, ymax, while
  // WindowRecord goes xmin, ymin, xmax, ymax. The bounds are therefore passed by name, not by
  // position.
  return windows_intersect(WindowRecord{a.xmin, a.ymin, a.xmax, a.ymax},
                           WindowRecord{b.xmin, b.ymin, b.xmax, b.ymax});
}

bool in_row(const Point3& p, const WindowRow& r) {
  return point_in_window(p, WindowRecord{r.xmin, r.ymin, r.xmax, r.ymax});
}

bool has_nan(const WindowRow& r) {
  return std::isnan(r.xmin) || std::isnan(r.xmax) || std::isnan(r.ymin) || std::isnan(r.ymax);
}

// The union of the rows of a contour's windows: when two rows overlap (closed test, inverted rows
// included) so do the unions that hold them. Wild when a bound is not a number (its overlaps
// are then left to the exact test).
struct ContourBox {
  // Starts as an empty box, so that the first row replaces all four bounds. A contour without
  // windows keeps it, ends up wild, and is paired with everything, after which the exact test
  // finds no row to match.
  WindowRow box{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  bool wild = false;
};

ContourBox contour_box(const LevelTables& t, int c) {
  ContourBox b;
  for (int w = t.first_window(c); w <= t.last_window(c); ++w) {
    const WindowRow& r = t.row(w);
    // The flag is needed because NaN leaves no trace in the union: std::min and std::max with the
    // running bound first return that bound when the comparison with NaN is false.
    if (has_nan(r)) b.wild = true;
    b.box.xmin = std::min(b.box.xmin, r.xmin);
    b.box.xmax = std::max(b.box.xmax, r.xmax);
    b.box.ymin = std::min(b.box.ymin, r.ymin);
    b.box.ymax = std::max(b.box.ymax, r.ymax);
  }
  // Inverted rows (a negative radius) can still overlap others under the closed test, and so can
  // their union: left to the exact test as well.
  if (b.box.xmin > b.box.xmax || b.box.ymin > b.box.ymax) b.wild = true;
  return b;
}

// A uniform grid over the boxes of one sub-level. A box goes into every cell its range covers,
// or, when that is more than kMaxCells cells, into a list met by every query. The cell of a
// coordinate is a clamped floor, non-decreasing in the coordinate, so two overlapping boxes (closed
// test) always share a cell.
class ContourBoxGrid {
 public:
  static constexpr long long kMaxCells = 64;

  explicit ContourBoxGrid(const std::vector<std::pair<WindowRow, int>>& boxes) {
    if (boxes.empty()) return;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    std::vector<double> sizes;
    for (const auto& [b, c] : boxes) {
      x0 = std::min(x0, double(b.xmin));
      y0 = std::min(y0, double(b.ymin));
      x1 = std::max(x1, double(b.xmax));
      y1 = std::max(y1, double(b.ymax));
      const double size = std::max(double(b.xmax) - b.xmin, double(b.ymax) - b.ymin);
      // Boxes of zero extent, such as single points with no margin, are left out so that they
      // cannot pull the median, and with it the cell side, down to zero.
      if (std::isfinite(size) && size > 0.0) sizes.push_back(size);
    }
    // Only finite extents set the grid; boxes reaching infinity clamp into the border cells.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
      // The fallback extent starts as the unit square and grows by the finite boxes only, so it
      // stays finite even when no box is.
      x0 = y0 = 0.0;
      x1 = y1 = 1.0;
      for (const auto& [b, c] : boxes)
        if (std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) &&
            std::isfinite(b.ymax)) {
          x0 = std::min(x0, double(b.xmin));
          y0 = std::min(y0, double(b.ymin));
          x1 = std::max(x1, double(b.xmax));
          y1 = std::max(y1, double(b.ymax));
        }
    }
    double side = 1.0;
    if (!sizes.empty()) {
      // The median extent becomes the cell side, so a typical box covers few cells and one huge
      // box does not coarsen the grid. With four sizes it takes the third smallest.
      std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
      side = sizes[sizes.size() / 2];
    }
    const double cells_max = 4.0 * double(boxes.size()) + 16.0;
    // Limits each axis to about a million steps before the doubling below, however small the
    // median is beside the extent.
    side = std::max(side, std::max(x1 - x0, y1 - y0) / 1e6);
    // Keeps the grid's memory proportional to the number of boxes. For 100 boxes the limit is 416
    // cells: an extent of 60 by 60 with side 2 needs 31 * 31 = 961, so side becomes 4 and 16 * 16
    // = 256 fits. It ends because a side above both extents leaves one cell.
    while ((std::floor((x1 - x0) / side) + 1) * (std::floor((y1 - y0) / side) + 1) > cells_max)
      side *= 2.0;
    x0_ = x0;
    y0_ = y0;
    inv_ = 1.0 / side;
    nx_ = static_cast<int>(std::floor((x1 - x0) / side)) + 1;
    ny_ = static_cast<int>(std::floor((y1 - y0) / side)) + 1;
    cells_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      const WindowRow& b = boxes[k].first;
      const int ax = cx(b.xmin), bx = cx(b.xmax), ay = cy(b.ymin), by = cy(b.ymax);
      // The count is taken in long long, since a product of two cell ranges could overflow int. A
      // box of 8 by 8 cells is still entered cell by cell; one of 9 by 8 goes to big_.
      if (static_cast<long long>(bx - ax + 1) * (by - ay + 1) > kMaxCells) {
        big_.push_back(static_cast<int>(k));
        continue;
      }
      for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x) cells_[cell(x, y)].push_back(static_cast<int>(k));
    }
  }

  // Calls f(k) for every box k that may overlap `q` (some more than once), or every box when q
  // covers too many cells.
  template <class F>
  void query(const WindowRow& q, std::size_t count, F&& f) const {
    if (cells_.empty()) return;
    const int ax = cx(q.xmin), bx = cx(q.xmax), ay = cy(q.ymin), by = cy(q.ymax);
    if (static_cast<long long>(bx - ax + 1) * (by - ay + 1) > kMaxCells) {
      // This pass already includes the boxes of big_, so it returns without visiting that list.
      for (std::size_t k = 0; k < count; ++k) f(static_cast<int>(k));
      return;
    }
    for (int k : big_) f(k);
    for (int y = ay; y <= by; ++y)
      for (int x = ax; x <= bx; ++x)
        for (int k : cells_[cell(x, y)]) f(k);
  }

 private:
  static int clamp_cell(double v, int n) {
    // The negated comparison also catches NaN. Both limits are tested before the cast because
    // converting an infinite or out-of-range double to int is undefined; they also absorb a
    // rounding difference between multiplying by inv_ here and dividing by side in the
    // constructor.
    if (!(v >= 0.0)) return 0;
    if (v >= double(n - 1)) return n - 1;
    return static_cast<int>(v);
  }
  int cx(float x) const { return clamp_cell(std::floor((double(x) - x0_) * inv_), nx_); }
  int cy(float y) const { return clamp_cell(std::floor((double(y) - y0_) * inv_), ny_); }
  std::size_t cell(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(nx_) +
           static_cast<std::size_t>(x);
  }

  double x0_ = 0.0, y0_ = 0.0, inv_ = 1.0;
  int nx_ = 0, ny_ = 0;
  std::vector<std::vector<int>> cells_;
  std::vector<int> big_;
};

// For each contour of [first_a, last_a], the contours of [first_b, last_b] whose boxes overlap
// its box (every pair that can correspond), ascending. The boxes of b sit in a uniform grid;
// each box of a meets the boxes of the cells it covers.
std::vector<std::vector<int>> box_pairs(const LevelTables& t, int first_a, int last_a, int first_b,
                                        int last_b) {
  // An empty sub-level has its last contour below its first, so the size is held at zero.
  std::vector<std::vector<int>> pairs(static_cast<std::size_t>(std::max(0, last_a - first_a + 1)));
  std::vector<std::pair<WindowRow, int>> boxes_b;
  std::vector<int> wild_b;
  for (int c = first_b; c <= last_b; ++c) {
    const ContourBox b = contour_box(t, c);
    if (b.wild)
      wild_b.push_back(c);
    else
      boxes_b.push_back({b.box, c});
  }
  const ContourBoxGrid grid(boxes_b);
  // seen[k] holds the stamp of the last contour that met box k, which removes repeats without
  // clearing the vector for each contour. The stamp is raised before its first use, so the initial
  // zeros never match.
  std::vector<int> seen(boxes_b.size(), 0);
  int stamp = 0;
  for (int c = first_a; c <= last_a; ++c) {
    std::vector<int>& list = pairs[static_cast<std::size_t>(c - first_a)];
    const ContourBox a = contour_box(t, c);
    if (a.wild) {
      for (int cb = first_b; cb <= last_b; ++cb) list.push_back(cb);
      continue;
    }
    ++stamp;
    grid.query(a.box, boxes_b.size(), [&](int k) {
      int& s = seen[static_cast<std::size_t>(k)];
      if (s == stamp) return;
      s = stamp;
      // Sharing a cell does not mean overlapping, so the closed test on the boxes themselves is
      // still needed.
      if (rows_overlap(a.box, boxes_b[static_cast<std::size_t>(k)].first))
        list.push_back(boxes_b[static_cast<std::size_t>(k)].second);
    });
    list.insert(list.end(), wild_b.begin(), wild_b.end());
    // The query yields boxes in cell order and the wild ones come last, so the sort restores the
    // ascending order that makes des_ind equal to the literal method's. No contour appears twice,
    // because wild and gridded contours are disjoint.
    std::sort(list.begin(), list.end());
  }
  return pairs;
}

// The widened boxes of the segments of each window of one sub-level, in a grid, built when the
// window is first met. Item k of window w's grid is the segment (first + k, first + k + 1).
class SegmentGrids {
 public:
  // Keeps a reference to the tables, which must outlive this object and stay unchanged, as a grid
  // once built is reused. There is one slot for each row of the tables.
  SegmentGrids(const LevelTables& t, float d) : t_(t), d_(d), grids_(t.rows.size()) {}

  const BoxGrid& of(int w) {
    std::optional<BoxGrid>& g = grids_[static_cast<std::size_t>(w - 1)];
    if (!g) {
      std::vector<GridBox> boxes;
      // The last point starts no segment: n points give n - 1 boxes, and a window of one point
      // gives none.
      for (int c = t_.first_point(w); c < t_.last_point(w); ++c) {
        const Point3& a = t_.point(c);
        const Point3& b = t_.point(c + 1);
        // The same float bounds as the exact test, carried exactly into doubles.
        boxes.push_back({std::min(a.x, b.x) - d_, std::max(a.x, b.x) + d_, std::min(a.y, b.y) - d_,
                         std::max(a.y, b.y) + d_});
      }
      g.emplace(boxes);
    }
    // The reference stays valid while this object lives, because grids_ is sized once and a filled
    // slot is not rebuilt.
    return *g;
  }

 private:
  const LevelTables& t_;
  float d_;
  std::vector<std::optional<BoxGrid>> grids_;
};

// The test is not symmetric: points of wj are measured against segments of wi. A window wi with a
// single point has no segment, so nothing is near it, not even a point at the same place.
bool windows_near(const LevelTables& t, int wi, int wj, const CorrespondOptions& o,
                  SegmentGrids* grids) {
  const WindowRow& w1 = t.row(wi);
  for (int p = t.first_point(wj); p <= t.last_point(wj); ++p) {
    const Point3& pt = t.point(p);
    if (!in_row(pt, w1)) continue;
    if (grids) {
      const int first = t.first_point(wi);
      // Candidates are 0-based items of the window's grid, so adding `first` gives the segment's
      // starting point. The distance function checks the widened box again, so extra candidates
      // cannot change the answer.
      for (int k : grids->of(wi).candidates(pt.x, pt.y))
        if (o.d2 > dist_point_segment_in_window(pt, first + k, t, o.d, o.proj3d)) return true;
    } else {
      for (int c = t.first_point(wi); c < t.last_point(wi); ++c)
        if (o.d2 > dist_point_segment_in_window(pt, c, t, o.d, o.proj3d)) return true;
    }
  }
  return false;
}

bool contours_near_with(const LevelTables& t, int i, int j, const CorrespondOptions& o,
                        SegmentGrids* grids) {
  for (int wi = t.first_window(i); wi <= t.last_window(i); ++wi) {
    const WindowRow& w1 = t.row(wi);
    // The row test comes first because it is cheap and spares the point loop, and in the fast
    // method also the building of a segment grid that would not be used.
    for (int wj = t.first_window(j); wj <= t.last_window(j); ++wj)
      if (rows_overlap(w1, t.row(wj)) && windows_near(t, wi, wj, o, grids)) return true;
  }
  return false;
}

void debug_level(bool debug, int g) {
  if (debug) numio::console_list({"NIV: ", std::int32_t{g}});
}

}  // namespace

float dist_point_segment_in_window(const Point3& p, int c, const LevelTables& t, float d,
                                   bool proj3d) {
  const Point3& a = t.point(c);
  const Point3& b = t.point(c + 1);
  // These bounds must match those in SegmentGrids::of, or the grid could miss a segment that this
  // test accepts. A point exactly d away gets a distance but is still not near: with d = 36 it
  // returns 1296, and the callers' d2 > 1296 fails.
  const bool inside = std::min(a.x, b.x) - d <= p.x && p.x <= std::max(a.x, b.x) + d &&
                      std::min(a.y, b.y) - d <= p.y && p.y <= std::max(a.y, b.y) + d;
  if (!inside) return kNoCandidate;
  if (proj3d) {
    float u = 0.0f;
    return sqdist_point_segment2(a, b, p, u);
  }
  return sqdist_point_segment3(a, b, p);
}

bool contours_windows_overlap(const LevelTables& t, int i, int j) {
  for (int wi = t.first_window(i); wi <= t.last_window(i); ++wi)
    for (int wj = t.first_window(j); wj <= t.last_window(j); ++wj)
      if (rows_overlap(t.row(wi), t.row(wj))) return true;
  return false;
}

bool contours_near(const LevelTables& t, int i, int j, const CorrespondOptions& o) {
  // Without grids every segment of the window is tried, which gives the same answer and spares a
  // single query the cost of building them.
  return contours_near_with(t, i, j, o, nullptr);
}

bool contours_correspond(const LevelTables& t, int i, int j, const CorrespondOptions& o) {
  return o.curve_mode ? contours_near(t, i, j, o) : contours_windows_overlap(t, i, j);
}

Correspondence correspondance(const LevelTables& t, int S, const CorrespondOptions& o,
                              PairMethod method) {
  Correspondence c;
  // Every contour starts with the empty range, so those of sub-level S and above, which the loop
  // does not visit, already hold their final value.
  c.descendants.assign(static_cast<std::size_t>(t.contour_count()), ListRange{});
  c.ascendants.assign(static_cast<std::size_t>(t.contour_count()), ListRange{});
  S = std::min(S, t.sublevel_count());
  std::optional<SegmentGrids> grids;
  if (method == PairMethod::fast && o.curve_mode) grids.emplace(t, o.d);
  // `a` is the 1-based position of the next entry, one more than the size of des_ind, and runs on
  // across sub-levels.
  int a = 1;
  for (int g = 1; g <= S - 1; ++g) {
    debug_level(o.debug, g);
    const int first_i = t.first_contour(g), last_i = t.last_contour(g);
    const int first_j = t.first_contour(g + 1), last_j = t.last_contour(g + 1);
    std::vector<std::vector<int>> pairs;
    if (method == PairMethod::fast) pairs = box_pairs(t, first_i, last_i, first_j, last_j);
    for (int i = first_i; i <= last_i; ++i) {
      const int start = a;
      auto take = [&](int j) {
        // Both methods end in this same exact test; the fast one just calls it for fewer j.
        const bool hit = !o.curve_mode ? contours_windows_overlap(t, i, j)
                                       : contours_near_with(t, i, j, o, grids ? &*grids : nullptr);
        if (!hit) return;
        if (o.debug)
          numio::console_list({"correspondance", std::int32_t{i}, "--->", std::int32_t{j}});
        // Checked after a hit and before storing: entry 100000 is accepted, and only a further
        // hit, with `a` at 100001, is fatal.
        if (a > kCorrespondenceLimit) fatal_error(kOverflowError, kCorrespondenceOverflowText);
        c.des_ind.push_back(j);
        ++a;
      };
      if (method == PairMethod::fast) {
        for (int j : pairs[static_cast<std::size_t>(i - first_i)]) take(j);
      } else {
        for (int j = first_j; j <= last_j; ++j) take(j);
      }
      // Three hits from start = 1 leave a = 4 and give the range (1, 3). With no hit, `a` has not
      // moved and the range is empty.
      c.descendants[static_cast<std::size_t>(i - 1)] =
          a > start ? ListRange{start, a - 1} : ListRange{};
    }
  }
  return c;
}

void build_ascendants(const LevelTables& t, int S, Correspondence& c, bool debug,
                      PairMethod method) {
  // Old ascendants are dropped first, so the function can be called again on the same object. The
  // descendants are only read, and must come from the same tables.
  c.ascendant_list.clear();
  c.ascendants.assign(static_cast<std::size_t>(t.contour_count()), ListRange{});
  S = std::min(S, t.sublevel_count());
  int next = 1;
  std::vector<std::vector<int>> of;  // fast: the ascendants of each contour of g, in order
  for (int g = 2; g <= S; ++g) {
    if (debug) numio::console_list({"NIV: ", std::int32_t{g}});
    const int first_j = t.first_contour(g), last_j = t.last_contour(g);
    const int first_i = t.first_contour(g - 1), last_i = t.last_contour(g - 1);
    if (method == PairMethod::fast) {
      of.assign(static_cast<std::size_t>(std::max(0, last_j - first_j + 1)), {});
      // Walking i upwards fills each bucket in increasing i, so no sort is needed. If contour 2
      // has descendants 3, 4 and 6 and the sub-level starts at 3, then buckets 0, 1 and 3 receive
      // 2.
      for (int i = first_i; i <= last_i; ++i) {
        const ListRange& r = c.descendants_of(i);
        for (int k = r.first; k <= r.last; ++k) {
          const int j = c.des(k);
          if (j >= first_j && j <= last_j) of[static_cast<std::size_t>(j - first_j)].push_back(i);
        }
      }
    }
    for (int j = first_j; j <= last_j; ++j) {
      const int start = next;
      auto take = [&](int i) {
        if (debug) numio::console_list({"ascendant", std::int32_t{j}, "--->", std::int32_t{i}});
        c.ascendant_list.push_back(i);
        ++next;
      };
      if (method == PairMethod::fast) {
        for (int i : of[static_cast<std::size_t>(j - first_j)]) take(i);
      } else {
        // Rescans all the descendant ranges of the previous sub-level for each j. A contour i
        // lists j at most once, so it is taken at most once.
        for (int i = first_i; i <= last_i; ++i) {
          const ListRange& r = c.descendants_of(i);
          for (int k = r.first; k <= r.last; ++k)
            if (c.des(k) == j) take(i);
        }
      }
      c.ascendants[static_cast<std::size_t>(j - 1)] =
          next > start ? ListRange{start, next - 1} : ListRange{};
    }
  }
}

// Needs the descendants but not the ascendants, so it can run before build_ascendants. Its console
// lines do not depend on a debug flag.
std::vector<int> list_branches(const LevelTables& t, int S, const Correspondence& c) {
  std::vector<int> list;
  S = std::min(S, t.sublevel_count());
  auto add = [&](int k) {
    list.push_back(k);
    // Printed after the push, so the size is the contour's 1-based position in the list.
    numio::console_list({"branche: ", std::int32_t{k}, static_cast<std::int32_t>(list.size())});
  };
  if (S >= 1)
    for (int k = t.first_contour(1); k <= t.last_contour(1); ++k) add(k);
  for (int g = 2; g <= S; ++g) {
    for (int j = t.first_contour(g); j <= t.last_contour(g); ++j) {
      bool found = false;
      // Stops at the first contour i that lists j. If contour 1 has only contour 2 as descendant
      // and the second sub-level holds 2 and 3, the result is 1, 3.
      for (int i = t.first_contour(g - 1); i <= t.last_contour(g - 1) && !found; ++i) {
        const ListRange& r = c.descendants_of(i);
        for (int k = r.first; k <= r.last; ++k)
          if (c.des(k) == j) found = true;
      }
      if (!found) add(j);
    }
  }
  return list;
}

}  // namespace kvx::zlevsort
