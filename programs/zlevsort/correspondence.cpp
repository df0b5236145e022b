#include "programs/zlevsort/correspondence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "curves/geometry/box_grid.h"
#include "curves/geometry/distance.h"
#include "curves/geometry/xy_windows.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::zlevsort {

namespace {

bool rows_overlap(const WindowRow& a, const WindowRow& b) {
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
  WindowRow box{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  bool wild = false;
};

ContourBox contour_box(const LevelTables& t, int c) {
  ContourBox b;
  for (int w = t.first_window(c); w <= t.last_window(c); ++w) {
    const WindowRow& r = t.row(w);
    if (has_nan(r)) b.wild = true;
    b.box.xmin = std::min(b.box.xmin, r.xmin);
    b.box.xmax = std::max(b.box.xmax, r.xmax);
    b.box.ymin = std::min(b.box.ymin, r.ymin);
    b.box.ymax = std::max(b.box.ymax, r.ymax);
  }
  return b;
}

// For each contour of [first_a, last_a], the contours of [first_b, last_b] whose boxes overlap
// its box (every pair that can correspond), ascending. Sweep over both box lists sorted by xmin,
// each box meeting the still-open boxes of the other list.
std::vector<std::vector<int>> box_pairs(const LevelTables& t, int first_a, int last_a, int first_b,
                                        int last_b) {
  struct Entry {
    float xmin, xmax;
    WindowRow box;
    int contour;
    bool side_b;
  };
  std::vector<Entry> entries;
  std::vector<int> wild_a, wild_b;
  std::vector<std::vector<int>> pairs(static_cast<std::size_t>(std::max(0, last_a - first_a + 1)));
  for (int c = first_a; c <= last_b; ++c) {
    if (c > last_a && c < first_b) continue;
    const bool side_b = c >= first_b;
    const ContourBox b = contour_box(t, c);
    if (b.wild) {
      (side_b ? wild_b : wild_a).push_back(c);
      continue;
    }
    entries.push_back({b.box.xmin, b.box.xmax, b.box, c, side_b});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.xmin < b.xmin; });
  std::vector<const Entry*> open_a, open_b;
  auto add = [&](int ca, int cb) { pairs[static_cast<std::size_t>(ca - first_a)].push_back(cb); };
  for (const Entry& e : entries) {
    std::vector<const Entry*>& other = e.side_b ? open_a : open_b;
    std::size_t keep = 0;
    for (const Entry* o : other) {
      if (o->xmax < e.xmin) continue;  // closed before e starts: never meets a later box either
      other[keep++] = o;
      if (rows_overlap(o->box, e.box)) {
        if (e.side_b)
          add(o->contour, e.contour);
        else
          add(e.contour, o->contour);
      }
    }
    other.resize(keep);
    (e.side_b ? open_b : open_a).push_back(&e);
  }
  for (int ca : wild_a)
    for (int cb = first_b; cb <= last_b; ++cb) add(ca, cb);
  for (int cb : wild_b)
    for (int ca = first_a; ca <= last_a; ++ca) add(ca, cb);
  for (auto& list : pairs) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return pairs;
}

// The widened boxes of the segments of each window of one sub-level, in a grid, built when the
// window is first met. Item k of window w's grid is the segment (first + k, first + k + 1).
class SegmentGrids {
 public:
  SegmentGrids(const LevelTables& t, float d) : t_(t), d_(d), grids_(t.rows.size()) {}

  const BoxGrid& of(int w) {
    std::optional<BoxGrid>& g = grids_[static_cast<std::size_t>(w - 1)];
    if (!g) {
      std::vector<GridBox> boxes;
      for (int c = t_.first_point(w); c < t_.last_point(w); ++c) {
        const Point3& a = t_.point(c);
        const Point3& b = t_.point(c + 1);
        // The same float bounds as the exact test, carried exactly into doubles.
        boxes.push_back({std::min(a.x, b.x) - d_, std::max(a.x, b.x) + d_, std::min(a.y, b.y) - d_,
                         std::max(a.y, b.y) + d_});
      }
      g.emplace(boxes);
    }
    return *g;
  }

 private:
  const LevelTables& t_;
  float d_;
  std::vector<std::optional<BoxGrid>> grids_;
};

bool windows_near(const LevelTables& t, int wi, int wj, const CorrespondOptions& o,
                  SegmentGrids* grids) {
  const WindowRow& w1 = t.row(wi);
  for (int p = t.first_point(wj); p <= t.last_point(wj); ++p) {
    const Point3& pt = t.point(p);
    if (!in_row(pt, w1)) continue;
    if (grids) {
      const int first = t.first_point(wi);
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
  return contours_near_with(t, i, j, o, nullptr);
}

bool contours_correspond(const LevelTables& t, int i, int j, const CorrespondOptions& o) {
  return o.curve_mode ? contours_near(t, i, j, o) : contours_windows_overlap(t, i, j);
}

Correspondence correspondance(const LevelTables& t, int S, const CorrespondOptions& o,
                              PairMethod method) {
  Correspondence c;
  c.descendants.assign(static_cast<std::size_t>(t.contour_count()), ListRange{});
  c.ascendants.assign(static_cast<std::size_t>(t.contour_count()), ListRange{});
  S = std::min(S, t.sublevel_count());
  std::optional<SegmentGrids> grids;
  if (method == PairMethod::fast && o.curve_mode) grids.emplace(t, o.d);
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
        const bool hit = !o.curve_mode ? contours_windows_overlap(t, i, j)
                                       : contours_near_with(t, i, j, o, grids ? &*grids : nullptr);
        if (!hit) return;
        if (o.debug)
          numio::console_list({"correspondance", std::int32_t{i}, "--->", std::int32_t{j}});
        if (a > kCorrespondenceLimit) fatal_error(kOverflowError, kCorrespondenceOverflowText);
        c.des_ind.push_back(j);
        ++a;
      };
      if (method == PairMethod::fast) {
        for (int j : pairs[static_cast<std::size_t>(i - first_i)]) take(j);
      } else {
        for (int j = first_j; j <= last_j; ++j) take(j);
      }
      c.descendants[static_cast<std::size_t>(i - 1)] =
          a > start ? ListRange{start, a - 1} : ListRange{};
    }
  }
  return c;
}

void build_ascendants(const LevelTables& t, int S, Correspondence& c, bool debug,
                      PairMethod method) {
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

std::vector<int> list_branches(const LevelTables& t, int S, const Correspondence& c) {
  std::vector<int> list;
  S = std::min(S, t.sublevel_count());
  auto add = [&](int k) {
    list.push_back(k);
    numio::console_list({"branche: ", std::int32_t{k}, static_cast<std::int32_t>(list.size())});
  };
  if (S >= 1)
    for (int k = t.first_contour(1); k <= t.last_contour(1); ++k) add(k);
  for (int g = 2; g <= S; ++g) {
    for (int j = t.first_contour(g); j <= t.last_contour(g); ++j) {
      bool found = false;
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
