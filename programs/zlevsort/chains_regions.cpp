#include "programs/zlevsort/chains_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "curves/geometry/distance.h"
#include "programs/zlevsort/nearest_index.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/texts/text_fields.h"

namespace kvx::zlevsort {

namespace {

constexpr float kMarkerValue = 99999.0f;

// First points of the segments of a contour (t and t + 1 in one window).
std::vector<int> segments_of(const LevelTables& t, int c) {
  std::vector<int> s;
  for (int w = t.first_window(c); w <= t.last_window(c); ++w)
    for (int p = t.first_point(w); p < t.last_point(w); ++p) s.push_back(p);
  return s;
}

bool linked_literal(const LevelTables& t, int c, int j, float link_sq) {
  const std::vector<int> sc = segments_of(t, c), sj = segments_of(t, j);
  for (int a : sc) {
    const Point3& a1 = t.point(a);
    const Point3& a2 = t.point(a + 1);
    for (int b : sj) {
      const Point3& b1 = t.point(b);
      const Point3& b2 = t.point(b + 1);
      if (sqdist_point_segment3(a1, a2, b1) < link_sq ||
          sqdist_point_segment3(a1, a2, b2) < link_sq ||
          sqdist_point_segment3(b1, b2, a1) < link_sq ||
          sqdist_point_segment3(b1, b2, a2) < link_sq)
        return true;
    }
  }
  return false;
}

bool finite_point(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The segment end points of one contour in square cells of side h (at least the link reach),
// sorted by row and column, so that the points of a box are found row by row with one binary
// search each. Points with a coordinate that is not finite are left out: their computed distance
// is infinite or not a number, never below a finite bound.
class EndCells {
 public:
  EndCells(const LevelTables& t, const std::vector<int>& segs, double reach) {
    std::vector<int> ends;
    for (int s : segs) {
      ends.push_back(s);
      ends.push_back(s + 1);
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    double extent = 0.0;
    for (int p : ends)
      if (finite_point(t.point(p)))
        extent =
            std::max({extent, std::fabs(double(t.point(p).x)), std::fabs(double(t.point(p).y))});
    // Cells no finer than 2^-28 of the extent keep every cell number well inside 32 bits.
    h_ = std::max(reach * (1.0 + 1e-6), extent * 0x1p-28);
    if (!(h_ > 0.0)) h_ = 1.0;
    for (int p : ends) {
      const Point3& q = t.point(p);
      if (finite_point(q)) entries_.push_back({cell(q.y), cell(q.x), p});
    }
    std::sort(entries_.begin(), entries_.end());
  }

  // Whether a point of the box [x0, x1] x [y0, y1] passes `near`.
  template <class F>
  bool any_in(double x0, double x1, double y0, double y1, F&& near) const {
    const long long r0 = cell(y0), r1 = cell(y1), c0 = cell(x0), c1 = cell(x1);
    if (r1 - r0 + 1 > static_cast<long long>(entries_.size())) {
      for (const Entry& e : entries_)
        if (e.col >= c0 && e.col <= c1 && e.row >= r0 && e.row <= r1 && near(e.point)) return true;
      return false;
    }
    for (long long r = r0; r <= r1; ++r) {
      auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{r, c0, 0});
      for (; it != entries_.end() && it->row == r && it->col <= c1; ++it)
        if (near(it->point)) return true;
    }
    return false;
  }

 private:
  struct Entry {
    long long row, col;
    int point;
    bool operator<(const Entry& o) const {
      return row != o.row ? row < o.row : col != o.col ? col < o.col : point < o.point;
    }
  };
  long long cell(double v) const {
    const double c = std::floor(v / h_);
    if (!(c > -4e18)) return -4000000000000000000LL;
    if (c > 4e18) return 4000000000000000000LL;
    return static_cast<long long>(c);
  }

  double h_ = 1.0;
  std::vector<Entry> entries_;
};

// Whether an end point of a segment of `ends` lies nearer than link_sq to a segment of `segs`.
// Each segment's XY box is widened so that it holds every point whose computed squared 3-D
// distance is below link_sq: the reach itself (an XY distance is never above the 3-D one), a
// relative allowance for its rounding, and an absolute one of 1e-5 of the coordinates' size for
// the rounding of the foot point (far above the few float ulps involved).
bool ends_near_segments(const LevelTables& t, const std::vector<int>& segs,
                        const std::vector<int>& ends, float link_sq, double reach) {
  const EndCells cells(t, ends, reach);
  for (int s : segs) {
    const Point3& a = t.point(s);
    const Point3& b = t.point(s + 1);
    if (!finite_point(a) || !finite_point(b)) continue;  // its distances are never finite
    double size = reach;
    for (float v : {a.x, a.y, a.z, b.x, b.y, b.z}) size = std::max(size, std::fabs(double(v)));
    const double m = reach * (1.0 + 1e-6) + 1e-5 * (size + reach);
    const auto near = [&](int p) { return sqdist_point_segment3(a, b, t.point(p)) < link_sq; };
    if (cells.any_in(std::min<double>(a.x, b.x) - m, std::max<double>(a.x, b.x) + m,
                     std::min<double>(a.y, b.y) - m, std::max<double>(a.y, b.y) + m, near))
      return true;
  }
  return false;
}

bool linked_fast(const LevelTables& t, int c, int j, float link_sq) {
  // Nothing is below a bound that is not positive (or not a number).
  if (!(link_sq > 0.0f)) return false;
  const double reach = std::sqrt(static_cast<double>(link_sq));
  if (!std::isfinite(reach)) return linked_literal(t, c, j, link_sq);
  const std::vector<int> sc = segments_of(t, c), sj = segments_of(t, j);
  if (sc.empty() || sj.empty()) return false;
  return ends_near_segments(t, sc, sj, link_sq, reach) ||
         ends_near_segments(t, sj, sc, link_sq, reach);
}

struct Centroid {
  float x = 0.0f;
  float y = 0.0f;
};

Centroid centroid(const LevelTables& t, int c) {
  float sx = 0.0f, sy = 0.0f;
  int n = 0;
  for (int w = t.first_window(c); w <= t.last_window(c); ++w)
    for (int p = t.first_point(w); p <= t.last_point(w); ++p) {
      sx += t.point(p).x;
      sy += t.point(p).y;
      ++n;
    }
  if (n == 0) return {};
  return {sx / static_cast<float>(n), sy / static_cast<float>(n)};
}

// The contours of sub-levels 1..S, in order, as one range of contour numbers.
struct ContourSpan {
  int first = 1;
  int last = 0;
};
ContourSpan contours_in_play(const LevelTables& t, int S) {
  if (S < 1) return {};
  return {t.first_contour(1), t.last_contour(std::min(S, t.sublevel_count()))};
}

// Chain finding for the region walk: the lowest free chain whose branches hold a contour, and the
// free chain headed by a contour.
class ChainIndex {
 public:
  ChainIndex(const Chains& ch, const std::vector<char>& visited, PairMethod method)
      : ch_(ch), visited_(visited), method_(method) {
    if (method_ != PairMethod::fast) return;
    int top = 0;
    for (int v : ch.members.entries) top = std::max(top, v);
    for (int v : ch.branches.entries) top = std::max(top, v);
    head_.assign(static_cast<std::size_t>(top) + 1, 0);
    for (int k = ch.count(); k >= 1; --k) {
      const auto m = ch.members.of(k);
      if (!m.empty()) head_[static_cast<std::size_t>(m[0])] = k;
    }
    // Chains branching into each contour, ascending (counting sort by contour).
    offsets_.assign(static_cast<std::size_t>(top) + 2, 0);
    for (int x : ch.branches.entries) ++offsets_[static_cast<std::size_t>(x) + 1];
    for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
    std::vector<int> fill(offsets_.begin(), offsets_.end() - 1);
    into_.resize(ch.branches.entries.size());
    for (int k = 1; k <= ch.count(); ++k)
      for (int x : ch.branches.of(k))
        into_[static_cast<std::size_t>(fill[static_cast<std::size_t>(x)]++)] = k;
    cursor_.assign(offsets_.begin(), offsets_.end() - 1);
  }

  bool free(int k) const { return !visited_[static_cast<std::size_t>(k)]; }

  // Lowest free chain other than u whose branches hold x; 0 when none.
  int branching_into(int x, int u) {
    if (method_ == PairMethod::literal) {
      for (int k = 1; k <= ch_.count(); ++k) {
        if (!free(k) || k == u) continue;
        for (int b : ch_.branches.of(k))
          if (b == x) return k;
      }
      return 0;
    }
    if (x < 0 || static_cast<std::size_t>(x) + 1 >= offsets_.size()) return 0;
    const auto xi = static_cast<std::size_t>(x);
    const int end = offsets_[xi + 1];
    // Chains once taken stay taken: the cursor passes them for good.
    while (cursor_[xi] < end && !free(into_[static_cast<std::size_t>(cursor_[xi])])) ++cursor_[xi];
    for (int p = cursor_[xi]; p < end; ++p) {
      const int k = into_[static_cast<std::size_t>(p)];
      if (free(k) && k != u) return k;
    }
    return 0;
  }

  // Lowest free chain whose first member is x; 0 when none.
  int headed_by(int x) const {
    if (method_ == PairMethod::literal) {
      for (int k = 1; k <= ch_.count(); ++k) {
        const auto m = ch_.members.of(k);
        if (free(k) && !m.empty() && m[0] == x) return k;
      }
      return 0;
    }
    if (x < 0 || static_cast<std::size_t>(x) >= head_.size()) return 0;
    const int k = head_[static_cast<std::size_t>(x)];
    return k != 0 && free(k) ? k : 0;
  }

 private:
  const Chains& ch_;
  const std::vector<char>& visited_;
  PairMethod method_;
  std::vector<int> head_;
  std::vector<int> offsets_;
  std::vector<int> into_;
  std::vector<int> cursor_;
};

std::string number_text(int n) {
  std::string s = int_to_text(n);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void write_point(const Point3& p) { numio::write_record(kChainFileUnit, {p.x, p.y, p.z}); }

// The curve file of a list of contours: header, then each contour's points and an end marker.
void write_contour_curves(const LevelTables& t, const std::string& name,
                          const std::vector<int>& contours) {
  int status = 0;
  open_unformatted(kChainFileUnit, name, 2, status);
  numio::write_record(kChainFileUnit, {std::int32_t{2}, std::int32_t{0}});
  for (int c : contours) {
    for (int w = t.first_window(c); w <= t.last_window(c); ++w)
      for (int p = t.first_point(w); p < t.last_point(w); ++p) write_point(t.point(p));
    if (t.last_window(c) >= t.first_window(c)) write_point(t.point(t.last_point(t.last_window(c))));
    write_point({kMarkerValue, kMarkerValue, kMarkerValue});
  }
  numio::close(kChainFileUnit);
}

void write_number_lines(int unit, const std::string& name, std::span<const int> values) {
  int code = 0;
  open_text_file(unit, name, 2, code);
  for (int v : values) numio::write_list(unit, {std::int32_t{v}});
  numio::close(unit);
}

}  // namespace

bool has_single_ascendant(int j, const Correspondence& c) {
  return c.ascendants_of(j).count() <= 1;
}

bool contours_linked(const LevelTables& t, int c, int j, const LinkOptions& o, PairMethod method) {
  if (o.curve_mode) return true;
  return method == PairMethod::fast ? linked_fast(t, c, j, o.link_sq)
                                    : linked_literal(t, c, j, o.link_sq);
}

namespace {

// The squared XY distance between two centroids, as the walk computes it.
float centroid_sq(const Point3& current, const Point3& other) {
  const float dx = other.x - current.x, dy = other.y - current.y;
  return dx * dx + dy * dy;
}

}  // namespace

std::vector<int> nearest_centroid_walk(std::span<const Point3> cen, PairMethod method) {
  const std::size_t m = cen.size();
  std::vector<int> order;
  if (m == 0) return order;
  std::vector<char> taken(m, 0);
  std::optional<NearestIndex> index;
  if (method == PairMethod::fast) index.emplace(cen, &centroid_sq);
  std::size_t lowest_free = 0;
  const auto take = [&](std::size_t i) {
    order.push_back(static_cast<int>(i));
    taken[i] = 1;
    if (index) index->remove(static_cast<int>(i));
    while (lowest_free < m && taken[lowest_free]) ++lowest_free;
  };
  take(0);
  std::size_t current = 0;
  for (std::size_t step = 1; step < m; ++step) {
    std::size_t pick = m;
    if (index) {
      const NearestHit hit = index->nearest(cen[current], kCentroidSearchStart);
      if (hit.index >= 0) pick = static_cast<std::size_t>(hit.index);
    } else {
      float best = kCentroidSearchStart;
      for (std::size_t i = 0; i < m; ++i) {
        if (taken[i]) continue;
        const float dx = cen[i].x - cen[current].x, dy = cen[i].y - cen[current].y;
        const float dist = dx * dx + dy * dy;
        if (dist < best) {
          best = dist;
          pick = i;
        }
      }
    }
    // No distance below the start value (centroids too far apart or not numbers): the next
    // contour in list order, so that every linked contour is still recorded once.
    if (pick == m) pick = lowest_free;
    take(pick);
    current = pick;
  }
  return order;
}

void order_by_centroid(const LevelTables& t, const std::vector<int>& list,
                       std::vector<int>& branches, PairMethod method) {
  std::vector<Point3> cen(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Centroid c = centroid(t, list[i]);
    cen[i] = {c.x, c.y, 0.0f};
  }
  for (int i : nearest_centroid_walk(cen, method))
    branches.push_back(list[static_cast<std::size_t>(i)]);
}

int extend_chain(const LevelTables& t, int c, const Correspondence& corr,
                 std::vector<int>& branches, const LinkOptions& o, PairMethod method) {
  const ListRange& r = corr.descendants_of(c);
  const int n = r.count();
  if (n >= 2) {
    std::vector<int> linked;
    for (int k = r.first; k <= r.last; ++k)
      if (contours_linked(t, c, corr.des(k), o, method)) linked.push_back(corr.des(k));
    order_by_centroid(t, linked, branches, method);
    return 0;
  }
  if (n == 0) return 0;
  const int j = corr.des(r.first);
  if (has_single_ascendant(j, corr)) return j;
  if (contours_linked(t, c, j, o, method)) branches.push_back(j);
  return 0;
}

Chains build_chains(const LevelTables& t, int S, const Correspondence& corr, const LinkOptions& o,
                    PairMethod method) {
  Chains ch;
  const ContourSpan span = contours_in_play(t, S);
  std::vector<char> visited(static_cast<std::size_t>(t.contour_count()) + 1, 0);
  int cursor = span.first;
  for (;;) {
    if (method == PairMethod::literal) cursor = span.first;
    while (cursor <= span.last && visited[static_cast<std::size_t>(cursor)]) ++cursor;
    if (cursor > span.last) break;
    int c = cursor;
    ch.members.entries.push_back(c);
    visited[static_cast<std::size_t>(c)] = 1;
    for (;;) {
      const int next = extend_chain(t, c, corr, ch.branches.entries, o, method);
      if (next == 0) break;
      ch.members.entries.push_back(next);
      visited[static_cast<std::size_t>(next)] = 1;
      c = next;
    }
    ch.members.close_item();
    ch.branches.close_item();
  }
  return ch;
}

Regions build_regions(const Chains& chains, PairMethod method) {
  Regions regions;
  const int R = chains.count();
  std::vector<char> visited(static_cast<std::size_t>(R) + 1, 0);
  ChainIndex index(chains, visited, method);
  std::vector<int> stack;
  int lowest = 1;
  auto reach = [&](int k) {
    visited[static_cast<std::size_t>(k)] = 1;
    regions.entries.push_back(k);
    for (int b : chains.branches.of(k)) stack.push_back(b);
  };
  for (;;) {
    if (method == PairMethod::literal) lowest = 1;
    while (lowest <= R && visited[static_cast<std::size_t>(lowest)]) ++lowest;
    if (lowest > R) break;
    reach(lowest);
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      int u = 0;
      int current = x;
      for (;;) {
        const int k = index.branching_into(current, u);
        if (k == 0) break;
        u = k;
        current = chains.members.of(k)[0];
      }
      const int k = u != 0 ? u : index.headed_by(x);
      if (k != 0) reach(k);
    }
    regions.close_item();
  }
  return regions;
}

void dump_chain_files(const LevelTables& t, const Chains& chains) {
  for (int n = 1; n <= chains.count(); ++n) {
    const std::string num = number_text(n);
    const auto members = chains.members.of(n);
    write_contour_curves(t, "$TMP/niv" + num + ".tmp",
                         std::vector<int>(members.begin(), members.end()));
    write_number_lines(kChainMembersUnit, "$TMP/tamp" + num + ".tmp", members);
    write_number_lines(kChainBranchesUnit, "$TMP/pb" + num + ".tmp", chains.branches.of(n));
  }
}

void dump_region_files(const LevelTables& t, const Chains& chains, const Regions& regions) {
  for (int n = 1; n <= regions.count(); ++n) {
    std::vector<int> contours;
    for (int k : regions.of(n))
      for (int c : chains.members.of(k)) contours.push_back(c);
    write_contour_curves(t, "$TMP/reg" + number_text(n) + ".tmp", contours);
  }
}

}  // namespace kvx::zlevsort
