/*
 * Searches four boundary point lists, lists 1 and 2 running along x and lists 3 and 4 along y, for
 * the points that make up level curves. The lists lie end to end in one store with a usable flag
 * per point; a flag goes to 0 when a point is isolated, absorbed or written to a curve. The flags
 * start at 0, so reset_point_flags has to run before drop_isolated_points and follow_curve.
 * BoundaryIndex narrows a search to the cells around its window, and the same per-point test then
 * runs on those points in list order, so indexed and plain scans pick the same points.
 */
#include "programs/restloop/curve_building.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::restloop {

namespace {

bool x_family(int list) { return list <= 2; }

// Squared distance in the x-y plane; z plays no part. The limits it is compared with are squared
// too, which spares a square root per point.
float plane_sq(const Point3& p, const Point3& q) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  return dx * dx + dy * dy;
}

// Cells beyond this many widths from the origin share the outermost cell (the clamp keeps the
// cell order, so neighbouring values stay in neighbouring cells).
constexpr double kCellClamp = 1099511627776.0;  // 2^40

// Widens bounds that a search compares through a float difference (|q - a| <= w) to a range
// that holds every value passing that test.
double widen_low(float centre, float half) {
  // The relative margin is wider than float rounding, and 1e-30 keeps it above zero when both
  // arguments are 0. With centre 100 and half 2 the bound is 97.999898 instead of 98. Points let
  // in by the margin are still refused by the exact test later.
  return static_cast<double>(centre) - static_cast<double>(half) -
         1e-6 * (std::fabs(static_cast<double>(centre)) + std::fabs(static_cast<double>(half))) -
         1e-30;
}
double widen_high(float centre, float half) {
  return static_cast<double>(centre) + static_cast<double>(half) +
         1e-6 * (std::fabs(static_cast<double>(centre)) + std::fabs(static_cast<double>(half))) +
         1e-30;
}

// Half-open range of store indexes: lo belongs to it, hi does not, and lo == hi means empty.
struct ListIndexRange {
  std::int32_t lo;
  std::int32_t hi;
};

// [start, first j >= start with key_j - ka > w) on a sorted list.
ListIndexRange square_range(int list, const BoundaryStore& store, std::int32_t start, float ka,
                            float w) {
  // Bisection works because the keys rise along the list. With keys 0, 1, 2, 5, ka = 0 and w = 2
  // the range covers the first three points.
  std::int32_t lo = start;
  std::int32_t hi = store.last_of(list) + 1;
  // The test (key - ka > w) holds from some index on: bisect for it.
  std::int32_t a = lo;
  std::int32_t b = hi;
  while (a < b) {
    const std::int32_t mid = a + (b - a) / 2;
    // The same float expression as in the scan of find_section_neighbour, so both stop at exactly
    // the same point even when the difference rounds.
    if (sort_key(list, store.at(mid)) - ka > w)
      b = mid;
    else
      a = mid + 1;
  }
  return {lo, a};
}

}  // namespace

// Builds one index per list from copies of the coordinates. Points must not be moved or reordered
// while the index is in use; usable flags may change freely, since none is stored here. A list
// with a non-finite coordinate or falling keys stays uncovered, and the searches then walk it
// point by point.
BoundaryIndex::BoundaryIndex(const BoundaryStore& store, float w) {
  const bool usable_width = std::isfinite(w) && w > 0.0f;
  // The fallback of 1.0 keeps cell_of from dividing by zero or by a non-finite width.
  cell_ = usable_width ? static_cast<double>(w) : 1.0;
  for (int l = 1; l <= 4; ++l) {
    ListIndex& li = lists_[slot(l)];
    li.first = store.first_of(l);
    li.last = store.last_of(l);
    start_[slot(l)].next = li.first;
    if (!usable_width) continue;
    bool ok = true;
    for (std::int32_t j = li.first; j <= li.last && ok; ++j) {
      const Point3& p = store.at(j);
      // Equal neighbouring keys pass; a key lower than its predecessor fails, because the
      // bisections need rising keys.
      ok = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
           (j == li.first || !(sort_key(l, p) < sort_key(l, store.at(j - 1))));
    }
    if (!ok) continue;
    li.covered = true;
    // An empty list has last = first - 1 and gives n = 0.
    const std::int32_t n = li.last < li.first ? 0 : li.last - li.first + 1;
    li.keys.reserve(static_cast<std::size_t>(n));
    li.entries.reserve(static_cast<std::size_t>(n));
    std::int64_t run_cell = 0;
    for (std::int32_t j = li.first; j <= li.last; ++j) {
      const Point3& p = store.at(j);
      const float k = sort_key(l, p);
      li.keys.push_back(k);
      const std::int64_t c = cell_of(k);
      // A run is the stretch of consecutive points whose sort keys share a cell; rising keys give
      // one run per occupied cell. With w = 2, keys 0.5, 1.9, 2.1, 6.3 fall in cells 0, 0, 1, 3,
      // so runs begin at offsets 0, 2 and 3 from the list's first index.
      if (j == li.first || c != run_cell) {
        li.runs.push_back(j);
        li.run_cells.push_back(c);
        run_cell = c;
      }
      li.entries.push_back({cell_of(cross_key(l, p)), j});
    }
    // Closing entry one past the list, so that the end of run r can be read as runs[r + 1] for the
    // last run too.
    li.runs.push_back(li.last + 1);
    if (!li.run_cells.empty()) {
      const std::int64_t span = li.run_cells.back() - li.run_cells.front() + 1;
      // The direct cell table is built only while its size stays in proportion to the number of
      // points. A few points spread very far apart would otherwise need a huge table; bound() then
      // bisects all keys instead.
      if (span <= 4 * static_cast<std::int64_t>(n) + 4096) {
        li.cell_base = li.run_cells.front();
        li.cell_runs.resize(static_cast<std::size_t>(span));
        std::size_t r = 0;
        // An empty cell points at the next occupied run. Occupied cells 0, 1, 3 give the table 0,
        // 1, 2, 2.
        for (std::int64_t c = 0; c < span; ++c) {
          while (li.run_cells[r] < li.cell_base + c) ++r;
          li.cell_runs[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(r);
        }
      }
    }
    // Entries are reordered inside their run only, so a run keeps the same offsets in entries as
    // in the list. gather() needs the order by cross cell for its bisection.
    for (std::size_t r = 0; r + 1 < li.runs.size(); ++r) {
      auto b = li.entries.begin() + (li.runs[r] - li.first);
      auto e = li.entries.begin() + (li.runs[r + 1] - li.first);
      std::sort(b, e, [](const Entry& x, const Entry& y) {
        return x.cell != y.cell ? x.cell < y.cell : x.index < y.index;
      });
    }
  }
}

// floor, unlike truncation, keeps cells equally wide across zero: with width 1, -0.5 goes to cell
// -1 and 0.5 to cell 0. The clamp has to come before the cast, as converting a double outside the
// 64-bit range is undefined. NaN would pass both clamps, so bound() and gather() test for it
// first.
std::int64_t BoundaryIndex::cell_of(double v) const {
  double c = std::floor(v / cell_);
  if (c < -kCellClamp) c = -kCellClamp;
  if (c > kCellClamp) c = kCellClamp;
  return static_cast<std::int64_t>(c);
}

// Returns a store index, or one past the list's last index when no key passes the test.
std::int32_t BoundaryIndex::bound(const ListIndex& li, float value, bool above) const {
  // The first key passing the test: above ? key > value : !(key < value).
  auto fails = [above, value](float k) { return above ? !(k > value) : k < value; };
  // lo and hi are offsets into keys, not store indexes; the result is turned back into a store
  // index.
  auto search = [&](std::size_t lo, std::size_t hi) {
    const auto it = std::partition_point(li.keys.begin() + static_cast<std::ptrdiff_t>(lo),
                                         li.keys.begin() + static_cast<std::ptrdiff_t>(hi), fails);
    return li.first + static_cast<std::int32_t>(it - li.keys.begin());
  };
  // With a NaN value the comparisons are all false: the strict test gives one past the end, the
  // other one the list's first index.
  if (std::isnan(value) || li.cell_runs.empty()) return search(0, li.keys.size());
  // Buckets keep the order of the keys: a run of a lower bucket holds only keys below `value`,
  // a run of a higher bucket only keys above it, so only the run of value's own bucket is
  // searched.
  const std::int64_t c = cell_of(value) - li.cell_base;
  if (c < 0) return li.first;
  if (c >= static_cast<std::int64_t>(li.cell_runs.size())) return li.last + 1;
  const auto r = static_cast<std::size_t>(li.cell_runs[static_cast<std::size_t>(c)]);
  const std::int32_t begin = li.runs[r];
  // The cell of the value holds no key, so the next run's start is the answer. In the example with
  // cells 0, 1, 3 and width 2, value 4.5 lies in cell 2 and the result is the point with key 6.3.
  if (li.run_cells[r] != li.cell_base + c) return begin;
  return search(static_cast<std::size_t>(begin - li.first),
                static_cast<std::size_t>(li.runs[r + 1] - li.first));
}

// The result is never below `from`; passing 0 leaves the bound as found.
std::int32_t BoundaryIndex::first_above(int list, std::int32_t from, float value) const {
  return std::max(from, bound(lists_[slot(list)], value, true));
}

std::int32_t BoundaryIndex::first_not_below(int list, float value) const {
  return bound(lists_[slot(list)], value, false);
}

// Fills `out` with the indexes in [lo, hi) whose cross cell touches the given band, in rising
// order. Whole cells are taken, so points slightly outside the band come along and the caller has
// to test each one. False means a NaN bound and tells the caller to scan the list itself; an empty
// range is a success with nothing in `out`.
bool BoundaryIndex::gather(int list, std::int32_t lo, std::int32_t hi, double across_low,
                           double across_high, std::vector<std::int32_t>& out) const {
  out.clear();
  if (std::isnan(across_low) || std::isnan(across_high)) return false;
  const ListIndex& li = lists_[slot(list)];
  if (lo < li.first) lo = li.first;
  if (hi > li.last + 1) hi = li.last + 1;
  if (lo >= hi || across_low > across_high) return true;
  const std::int64_t c_low = cell_of(across_low);
  const std::int64_t c_high = cell_of(across_high);
  // The run holding lo: the last one starting at or before it. It exists because lo was raised to
  // at least the list's first index, where the first run starts.
  auto r = std::upper_bound(li.runs.begin(), li.runs.end(), lo) - 1;
  for (; r + 1 != li.runs.end() && *r < hi; ++r) {
    const auto b = li.entries.begin() + (*r - li.first);
    const auto e = li.entries.begin() + (*(r + 1) - li.first);
    auto it =
        std::lower_bound(b, e, c_low, [](const Entry& x, std::int64_t c) { return x.cell < c; });
    for (; it != e && it->cell <= c_high; ++it)
      if (it->index >= lo && it->index < hi) out.push_back(it->index);
  }
  // Hits arrive in cross order within a run. List order has to be restored because the callers
  // break ties by first come and may stop early.
  std::sort(out.begin(), out.end());
  return true;
}

// An empty list gets last = first - 1, which the loops over a list take as no points at all.
BoundaryStore make_boundary_store(const BoundaryLists& lists) {
  BoundaryStore store;
  for (int l = 1; l <= 4; ++l) {
    const auto slot = static_cast<std::size_t>(l - 1);
    store.first[slot] = static_cast<std::int32_t>(store.points.size());
    for (const Point3& p : lists.list(l)) store.points.push_back(p);
    store.last[slot] = static_cast<std::int32_t>(store.points.size()) - 1;
  }
  // No point can be used until reset_point_flags sets the flags to 1.
  store.usable.assign(store.points.size(), 0);
  return store;
}

// For point (4, 7), lists 1 and 2 give sort key 4 and cross key 7; lists 3 and 4 give the reverse.
float sort_key(int list, const Point3& p) { return x_family(list) ? p.x : p.y; }
float cross_key(int list, const Point3& p) { return x_family(list) ? p.y : p.x; }

// Sets the flags of all four lists back to 1, undoing any earlier drop or use, so
// drop_isolated_points has to come after it.
void reset_point_flags(BoundaryStore& store) {
  store_program_identification(kStampCourbe);
  for (int l = 1; l <= 4; ++l)
    for (std::int32_t i = store.first_of(l); i <= store.last_of(l); ++i) store.flag(i) = 1;
}

// Clears the flag of a point without a neighbour in its own list and returns how many were
// cleared. Flags are not read while looking for neighbours, so a point already dropped still
// counts as one and the result does not depend on the order of the points.
int drop_isolated_points(int list, BoundaryStore& store, int m, float s, bool debug,
                         const BoundaryIndex* index) {
  const float ms = static_cast<float>(m) * s;
  // With m = 2 and s = 1, ms is 2 and the limit 5. A point offset by 1 along and 1.5 across has
  // squared distance 3.25 and is a neighbour; an offset of 1 along and 2.1 across fails the cross
  // test.
  const float limit = ms * ms + s * s;
  const float half_along = s + 0.02f;
  const std::int32_t first = store.first_of(list);
  const std::int32_t last = store.last_of(list);
  const bool indexed = index != nullptr && index->covers(list) && half_along > 0.0f;
  // Along the list a neighbour lies within sqrt(limit); the margin covers the rounding of the
  // squared distance.
  const double reach = std::sqrt(static_cast<double>(limit)) * 1.0001 + 1e-30;
  std::vector<std::int32_t> near;
  int dropped = 0;
  for (std::int32_t i = first; i <= last; ++i) {
    const Point3 p = store.at(i);
    const float kp = sort_key(list, p);
    const float cp = cross_key(list, p);
    const float low = kp - half_along;
    const float high = kp + half_along;
    const float across_low = cp - ms;
    const float across_high = cp + ms;
    // Points at or over the limit are the ones recorded here. With a limit below 999 the scan
    // therefore ends at the first point outside the window, unless one at exactly the limit was
    // met.
    float d_min = 999.0f;
    bool neighbour = false;
    // One look at point j; false when the scan ends there.
    auto look = [&](std::int32_t j, bool beyond) {
      if (beyond && limit < d_min) return false;
      const Point3& q = store.at(j);
      // Points at practically the same sort coordinate, duplicates among them, do not count as
      // neighbours, however close they are.
      if (std::fabs(sort_key(list, q) - kp) < 0.01f) return true;
      const float c = cross_key(list, q);
      if (c < across_low || c > across_high) return true;
      const float d = plane_sq(p, q);
      if (d < limit) {
        neighbour = true;
        return false;
      }
      if (d < d_min) d_min = d;
      return true;
    };
    bool literal = !indexed;
    if (indexed) {
      // The forward scan runs over the window, and on to the list's end when a point at exactly
      // the limit was seen (d_min then stays at the limit); the backward scan likewise, with
      // d_min carried over. Inside each part only whether a neighbour exists counts, and beyond
      // the window only neighbours matter, which lie within `reach` along.
      auto part = [&](std::int32_t lo, std::int32_t hi) {
        // True also covers nothing left to do; false comes only from gather() refusing its bounds.
        if (neighbour || lo >= hi) return true;
        if (!index->gather(list, lo, hi, across_low, across_high, near)) return false;
        for (std::int32_t j : near)
          if (!look(j, false)) break;
        return true;
      };
      const std::int32_t forward_end = index->first_above(list, i + 1, high);
      bool ok = part(i + 1, forward_end);
      if (ok && !neighbour && !(limit < d_min)) {
        const double far = static_cast<double>(kp) + reach;
        std::int32_t hi = forward_end;
        while (hi <= last && static_cast<double>(sort_key(list, store.at(hi))) <= far) ++hi;
        ok = part(forward_end, hi);
      }
      const std::int32_t backward_end = std::min(i, index->first_not_below(list, low));
      ok = ok && part(backward_end, i);
      if (ok && !neighbour && !(limit < d_min)) {
        const double far = static_cast<double>(kp) - reach;
        std::int32_t lo = backward_end;
        while (lo > first && static_cast<double>(sort_key(list, store.at(lo - 1))) >= far) --lo;
        ok = part(lo, backward_end);
      }
      // The plain scan has to begin from a fresh state, because a refused part may come after
      // another part has already changed d_min.
      if (!ok) {
        literal = true;
        neighbour = false;
        d_min = 999.0f;
      }
    }
    if (literal) {
      for (std::int32_t j = i + 1; j <= last && !neighbour; ++j)
        if (!look(j, sort_key(list, store.at(j)) > high)) break;
      for (std::int32_t j = i - 1; j >= first && !neighbour; --j)
        if (!look(j, sort_key(list, store.at(j)) < low)) break;
    }
    if (!neighbour) {
      store.flag(i) = 0;
      ++dropped;
    }
  }
  if (debug) numio::console_list({"points elimines: ", dropped});
  return dropped;
}

// Start index for a forward scan, at or before the first key not below `value`. For indexes 10 to
// 17 with keys 0 to 7 and value 4.5, the midpoints are 13, 15 and 14, and 13 is returned. The
// surplus points fail the callers' own low-end tests. A list of one or two points is scanned from
// its first.
std::int32_t find_list_position(int list, float value, const BoundaryStore& store) {
  std::int32_t lo = store.first_of(list);
  std::int32_t hi = store.last_of(list);
  std::int32_t mid = 0;
  while (hi - lo >= 2) {
    mid = (lo + hi) / 2;
    if (value > sort_key(list, store.at(mid)))
      lo = mid;
    else
      hi = mid;
  }
  if (mid == 0) return store.first_of(list);
  return mid - 1 < store.first_of(list) ? store.first_of(list) : mid - 1;
}

// Finds the usable point nearest to `a` in the plane, from `start` on, inside a square reaching w
// to each side. `best` is a squared distance, and 0 in `found` means none. Starting at 999 also
// bars points whose squared distance is 999 or more. At equal distance the earlier point stays.
void find_section_neighbour(int list, const Point3& a, const BoundaryStore& store,
                            std::int32_t& found, float& best, float w, std::int32_t start,
                            const BoundaryIndex* index) {
  found = 0;
  best = 999.0f;
  const float ka = sort_key(list, a);
  // One look at point j; false when the scan ends there.
  auto look = [&](std::int32_t j) {
    if (store.usable[static_cast<std::size_t>(j)] == 0) return true;
    const Point3& q = store.at(j);
    const float kq = sort_key(list, q);
    if (kq - ka > w) return false;
    if (std::fabs(q.x - a.x) > w || std::fabs(q.y - a.y) > w) return true;
    if (std::fabs(kq - ka) < 0.01f) return true;
    const float d = plane_sq(a, q);
    if (d < best) {
      best = d;
      found = j;
    }
    return true;
  };
  if (index != nullptr && index->covers(list) && start >= store.first_of(list)) {
    // On a sorted list the scan ends at the first index whose sort coordinate lies more than w
    // beyond A's (the test is monotone along the list); only the usable points before it count.
    const ListIndexRange r = square_range(list, store, start, ka, w);
    std::vector<std::int32_t> near;
    const float ca = cross_key(list, a);
    // The square test works on rounded differences, hence the widened bounds: a point just passing
    // it must not be lost by the cell lookup.
    if (index->gather(list, r.lo, r.hi, widen_low(ca, w), widen_high(ca, w), near)) {
      for (std::int32_t j : near)
        if (!look(j)) break;
      return;
    }
  }
  for (std::int32_t j = start; j <= store.last_of(list); ++j)
    if (!look(j)) break;
}

// Counts usable points of the other family in a cell beside `a`. More than one gives 0, which
// makes follow_curve refuse the start; 999 lets it go on. The answer depends on the current flags,
// so it can change as curves use up points.
int check_start_cell(int list, const Point3& a, const BoundaryStore& store, float s_prime,
                     const BoundaryIndex* index) {
  // The reference line comes from the other family's first list, or from its second when the
  // first is empty; with both empty there is nothing to count.
  int ref_list = x_family(list) ? 3 : 1;
  if (store.last_of(ref_list) < store.first_of(ref_list)) ++ref_list;
  if (store.last_of(ref_list) < store.first_of(ref_list)) return 999;
  const Point3& r = store.at(store.first_of(ref_list));
  const float origin = x_family(list) ? r.y : r.x;
  const float along_a = x_family(list) ? a.y : a.x;
  auto k = static_cast<std::int32_t>((along_a - origin) / s_prime);
  if (k <= 0) k -= 1;
  // With origin 10, s_prime 2 and `a` at 15 along, k is 2 and the band runs from 13.999 to 16.001.
  // The small margins keep points lying on a cell border inside.
  const float band_low = origin + static_cast<float>(k) * s_prime - 0.001f;
  const float band_high = band_low + s_prime + 0.002f;
  const float own = x_family(list) ? a.x : a.y;
  const float own_low = own - 0.001f;
  const float own_high = own + s_prime + 0.001f;
  int count = 0;
  int o1 = 0;
  int o2 = 0;
  other_family_lists(list, o1, o2);
  // The other family's lists are sorted by the band's coordinate; across lies A's own.
  auto inside = [&](std::int32_t j) {
    if (store.usable[static_cast<std::size_t>(j)] == 0) return false;
    const Point3& q = store.at(j);
    const float qo = x_family(list) ? q.x : q.y;
    const float qb = x_family(list) ? q.y : q.x;
    return qo >= own_low && qo <= own_high && qb >= band_low && qb <= band_high;
  };
  std::vector<std::int32_t> near;
  for (int l : {o1, o2}) {
    // These bounds need no widening, as inside() compares the coordinates directly with the same
    // floats instead of with rounded differences.
    if (index != nullptr && index->covers(l) &&
        index->gather(l, index->first_not_below(l, band_low),
                      index->first_above(l, store.first_of(l), band_high), own_low, own_high,
                      near)) {
      for (std::int32_t j : near)
        if (inside(j)) ++count;
      continue;
    }
    for (std::int32_t j = store.first_of(l); j <= store.last_of(l); ++j)
      if (inside(j)) ++count;
  }
  return count > 1 ? 0 : 999;
}

// Cosine of the turn from a->b to b->(x, y), with -1 for turns sharper than 60 degrees. From (0,
// 0) over (1, 0), the point (2, 1) gives about 0.707 and (1, 1) gives -1. A zero-length leg also
// gives -1, which avoids the division by zero.
float turn_cosine(const Point3& a, const Point3& b, float x, float y) {
  const float ux = b.x - a.x;
  const float uy = b.y - a.y;
  const float vx = x - b.x;
  const float vy = y - b.y;
  const float lu = std::sqrt(ux * ux + uy * uy);
  const float lv = std::sqrt(vx * vx + vy * vy);
  if (lu == 0.0f || lv == 0.0f) return -1.0f;
  const float c = (ux * vx + uy * vy) / (lu * lv);
  return c < 0.5f ? -1.0f : c;
}

// Chooses by distance in space, while the candidates were gathered in the plane. Returns 0 when
// none qualifies.
std::int32_t pick_nearest_candidate(const Point3& b, const BoundaryStore& store,
                                    const std::vector<std::int32_t>& candidates, int list) {
  float best = 1e30f;
  std::int32_t found = 0;
  const float kb = sort_key(list, b);
  for (std::int32_t j : candidates) {
    const Point3& q = store.at(j);
    if (std::fabs(sort_key(list, q) - kb) < 0.01f) continue;
    const float dx = q.x - b.x;
    const float dy = q.y - b.y;
    const float dz = q.z - b.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      found = j;
    }
  }
  // The height test applies to the winner alone. Offsets (1, 0, 6) and (7, 0, 0) have squared
  // distances 37 and 49; the first wins, is refused for its height, and the result is 0 without
  // trying the second.
  if (found != 0 && std::fabs(store.at(found).z - b.z) > 5.0f) return 0;
  return found;
}

void find_next_point(int list, const Point3& a, const Point3& b, BoundaryStore& store,
                     std::int32_t& found, float& best, float w, float t, int mode,
                     const BoundaryIndex* index) {
  best = 999.0f;
  found = 0;
  // Mode 1 absorbs points closer to b than sqrt(3) t, about 0.17 for t = 0.1; other modes absorb
  // only those closer than 0.0001.
  const float absorb = mode == 1 ? 3.0f * t * t : 1e-8f;
  const float kb = sort_key(list, b);
  const float cb = cross_key(list, b);
  const float low = kb - 1.9f * w;
  const float high = kb + 1.9f * w;
  const float across_low = cb - 1.3f * w;
  const float across_high = cb + 1.3f * w;
  // Kept between calls to reuse its memory, so it must be emptied before each search.
  thread_local std::vector<std::int32_t> candidates;
  candidates.clear();
  // One look at point j, inside the scan's stop; false when the scan ends there.
  auto look = [&](std::int32_t j) {
    if (store.flag(j) == 0) return true;
    const Point3& q = store.at(j);
    const float kq = sort_key(list, q);
    const float cq = cross_key(list, q);
    if (kq < low || cq < across_low || cq > across_high) return true;
    const float d = plane_sq(b, q);
    if (d < absorb) {
      store.flag(j) = 0;
      return true;
    }
    if (d < 999.0f && turn_cosine(a, b, q.x, q.y) > 0.0f) {
      // An eleventh acceptable point ends the scan. Points after it are neither considered nor
      // absorbed, which is why the indexed path has to visit points in list order as well.
      if (candidates.size() == 10) return false;
      candidates.push_back(j);
    }
    return true;
  };
  // On a covered list the points before the first one not below the window's low end are
  // skipped by the scan, and its stop is the first point above the high end.
  thread_local std::vector<std::int32_t> near;
  if (index != nullptr && index->covers(list) && low <= high &&
      index->gather(list, index->first_not_below(list, low), index->first_above(list, 0, high),
                    across_low, across_high, near)) {
    for (std::int32_t j : near)
      if (!look(j)) break;
  } else {
    for (std::int32_t j = find_list_position(list, low, store); j <= store.last_of(list); ++j) {
      if (sort_key(list, store.at(j)) > high) break;
      if (!look(j)) break;
    }
  }
  found = pick_nearest_candidate(b, store, candidates, list);
}

void other_family_lists(int list, int& first, int& second) {
  first = x_family(list) ? 3 : 1;
  second = first + 1;
}

void clear_list_best(ListBest& best) { best = ListBest{}; }

// Tells which list of the other family the step a-b crosses, from how the cross coordinate changes
// towards the higher sort coordinate; a change within t gives 0. For list 1, a = (0, 0), b = (1,
// 2) and t = 0.5 it rises, so the result is 4. Swapping the ends gives the same list unless their
// sort coordinates are equal, when `a` counts as the lower.
int choose_next_lists(int list, const Point3& a, const Point3& b, float t) {
  const bool a_lower = sort_key(list, a) <= sort_key(list, b);
  const Point3& lower = a_lower ? a : b;
  const Point3& higher = a_lower ? b : a;
  const float lo = cross_key(list, lower);
  const float hi = cross_key(list, higher);
  if (hi + t < lo) return x_family(list) ? list + 2 : list - 2;  // 1->3, 2->4, 3->1, 4->2
  if (lo + t < hi) return 5 - list;                              // 1->4, 2->3, 3->2, 4->1
  return 0;
}

// Collects usable points of `list` inside the box around a-b, widened by t in x, y and z. The
// collected points keep their flags; clearing them is left to write_step_points or
// consume_cross_points.
void collect_cross_candidates(int list, const Point3& a, const Point3& b, BoundaryStore& store,
                              CrossCandidates& cross, float t, const BoundaryIndex* index) {
  cross.nbsol = 0;
  const float xmin = std::fmin(a.x, b.x) - t;
  const float xmax = std::fmax(a.x, b.x) + t;
  const float ymin = std::fmin(a.y, b.y) - t;
  const float ymax = std::fmax(a.y, b.y) + t;
  const float zmin = std::fmin(a.z, b.z) - t;
  const float zmax = std::fmax(a.z, b.z) + t;
  const float low = x_family(list) ? xmin : ymin;
  const float high = x_family(list) ? xmax : ymax;
  const float near_sq = 3.0f * t * t;
  // One look at point j, inside the scan's stop; false when the scan ends there.
  auto look = [&](std::int32_t j) {
    if (store.flag(j) == 0) return true;
    const Point3& q = store.at(j);
    if (q.x < xmin || q.x > xmax || q.y < ymin || q.y > ymax || q.z < zmin || q.z > zmax)
      return true;
    // A point this close to an end would repeat it on the curve, so it is used up without being
    // collected.
    if (plane_sq(a, q) < near_sq || plane_sq(b, q) < near_sq) {
      store.flag(j) = 0;
      return true;
    }
    // Room for five: a sixth point ends the scan and stays usable.
    if (cross.nbsol == 5) return false;
    const auto n = static_cast<std::size_t>(cross.nbsol);
    cross.index[n] = j;
    cross.distance[n] = plane_sq(a, q);
    ++cross.nbsol;
    return true;
  };
  // As in find_next_point: the points below the box's low end fail the box test.
  thread_local std::vector<std::int32_t> near;
  if (index != nullptr && index->covers(list) && low <= high &&
      index->gather(list, index->first_not_below(list, low), index->first_above(list, 0, high),
                    x_family(list) ? ymin : xmin, x_family(list) ? ymax : xmax, near)) {
    for (std::int32_t j : near)
      if (!look(j)) break;
    return;
  }
  for (std::int32_t j = find_list_position(list, low, store); j <= store.last_of(list); ++j) {
    if (sort_key(list, store.at(j)) > high) break;
    if (!look(j)) break;
  }
}

// For a step that crosses no particular list: points of both other lists along it are used up
// without being written, so they cannot start or join another curve. nbsol ends at 0, so a
// following write_step_points adds nothing.
void consume_cross_points(int list, const Point3& a, const Point3& b, BoundaryStore& store,
                          CrossCandidates& cross, float t, const BoundaryIndex* index) {
  int o1 = 0;
  int o2 = 0;
  other_family_lists(list, o1, o2);
  for (int l : {o1, o2}) {
    collect_cross_candidates(l, a, b, store, cross, t, index);
    for (int n = 0; n < cross.nbsol; ++n) store.flag(cross.index[static_cast<std::size_t>(n)]) = 0;
  }
  cross.nbsol = 0;
}

// Writes one or two crossing points in the order met when going from `a`, to be placed between `a`
// and b. With none or more than two, nothing is written and the flags stay as they are.
void write_step_points(const CrossCandidates& cross, BoundaryStore& store,
                       std::vector<Point3>& out) {
  if (cross.nbsol == 1) {
    out.push_back(store.at(cross.index[0]));
    store.flag(cross.index[0]) = 0;
  } else if (cross.nbsol == 2) {
    const bool first_nearer = cross.distance[0] < cross.distance[1];
    const std::int32_t p = first_nearer ? cross.index[0] : cross.index[1];
    const std::int32_t q = first_nearer ? cross.index[1] : cross.index[0];
    out.push_back(store.at(p));
    out.push_back(store.at(q));
    store.flag(p) = 0;
    store.flag(q) = 0;
  }
}

// The sign depends on the list and on whether x (lists 1, 2) or y (lists 3, 4) rises from `a` to
// b; equal values count as not rising. With seed 1 and y rising, list 3 gives 1 and list 4 gives
// -1.
std::int32_t set_orientation_code(const Point3& a, const Point3& b, int list, std::int32_t seed) {
  switch (list) {
    case 1:
      return b.x > a.x ? -seed : seed;
    case 2:
      return b.x > a.x ? seed : -seed;
    case 3:
      return b.y > a.y ? seed : -seed;
    default:
      return b.y > a.y ? -seed : seed;
  }
}

// Starts the next curve at the first point, by list and then by index, that has a neighbour and is
// not crowded, and writes its first step to `out`. When no point qualifies, cursor.found is false
// and the other cursor fields may hold a refused attempt. With an index, the search resumes from
// saved progress, which is valid only while used-up points are not made usable again between
// calls.
void follow_curve(BoundaryStore& store, CurveCursor& cursor, float w, float t, int seed,
                  std::vector<Point3>& out, BoundaryIndex* index) {
  cursor.found = true;
  CrossCandidates cross;
  const float s_prime = 0.990099f * w;
  enum class Start { taken, no_neighbour, crowded };
  // The start tests at usable point i of list l; the curve's first points are written when it
  // starts.
  auto try_start = [&](int l, std::int32_t i) {
    const Point3 a = store.at(i);
    cursor.a = a;
    cursor.first = a;
    cursor.first_list = l;
    cursor.first_index = i;
    cursor.list_a = l;
    // The point is taken before the tests, so both refusals below must give the flag back, or it
    // would be lost to later curves.
    store.flag(i) = 0;
    std::int32_t b_index = 0;
    float best = 999.0f;
    find_section_neighbour(l, a, store, b_index, best, w, i, index);
    if (b_index == 0) {
      store.flag(i) = 1;
      return Start::no_neighbour;
    }
    const Point3 b = store.at(b_index);
    // Tested after the neighbour search, so `crowded` implies that a neighbour was found.
    if (check_start_cell(l, a, store, s_prime, index) == 0) {
      store.flag(i) = 1;
      return Start::crowded;
    }
    cursor.b = b;
    cursor.list_b = l;
    cursor.b_index = b_index;
    // A definite crossing list has its points kept for writing; a level step, result 0, has them
    // used up instead.
    const int next = choose_next_lists(l, a, b, t);
    if (next != 0)
      collect_cross_candidates(next, a, b, store, cross, t, index);
    else
      consume_cross_points(l, a, b, store, cross, t, index);
    if (cross.nbsol > 2) numio::console_list({"nbsol > 2 ????"});
    cursor.code = set_orientation_code(a, b, l, seed);
    // The order matters: `a`, the crossings sorted by distance from `a`, then b.
    out.push_back(a);
    write_step_points(cross, store, out);
    out.push_back(b);
    store.flag(b_index) = 0;
    return Start::taken;
  };
  for (int l = 1; l <= 4; ++l) {
    if (index == nullptr || !index->covers(l)) {
      for (std::int32_t i = store.first_of(l); i <= store.last_of(l); ++i)
        if (store.flag(i) != 0 && try_start(l, i) == Start::taken) return;
      continue;
    }
    // The passed points that may still start, in list order, then the points not passed yet.
    BoundaryIndex::StartProgress& progress = index->start(l);
    std::vector<std::int32_t>& retest = progress.retest;
    // Compacts the list in place; `kept` never passes k, so no entry is overwritten before it is
    // read.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < retest.size(); ++k) {
      const std::int32_t i = retest[k];
      if (store.flag(i) == 0) continue;
      const Start r = try_start(l, i);
      // Dropped for good: flags only go from 1 to 0 as curves grow, so a point without a neighbour
      // cannot gain one. A crowded point can become free when points around it are used up, and is
      // therefore kept.
      if (r == Start::no_neighbour) continue;
      retest[kept++] = i;
      if (r == Start::taken) {
        // The entries not looked at yet are carried over, otherwise they would never be tried
        // again.
        for (std::size_t m = k + 1; m < retest.size(); ++m) retest[kept++] = retest[m];
        retest.resize(kept);
        return;
      }
    }
    retest.resize(kept);
    for (std::int32_t i = progress.next; i <= store.last_of(l); ++i) {
      if (store.flag(i) == 0) continue;
      const Start r = try_start(l, i);
      if (r == Start::crowded) retest.push_back(i);
      if (r == Start::taken) {
        // The taken point has its flag cleared, so the next call steps over it and goes on from
        // there.
        progress.next = i;
        return;
      }
    }
    // The whole list has been passed; later calls try just its retest points.
    progress.next = store.last_of(l) + 1;
  }
  cursor.found = false;
}

// Continues a curve from its first point in the other direction: the last leg becomes saved ->
// first, against which the next turn is measured. The first point is written again to open that
// half. List numbers and indexes in the cursor are left unchanged.
void restart_at_first_point(CurveCursor& cursor, const Point3& saved, std::vector<Point3>& out) {
  cursor.a = saved;
  cursor.b = cursor.first;
  out.push_back(cursor.first);
}

void print_level_line(std::int32_t pass, const BoundaryStore& store, std::int32_t profile_count) {
  std::string line = "  NIV: " + numio::edit_i(pass, 4) + "     X1 X2 Y1 Y2 Z ";
  for (int l = 1; l <= 4; ++l) line += numio::edit_i(store.last_of(l) - store.first_of(l), 7);
  line += numio::edit_i(profile_count, 7);
  numio::console_write(line);
}

}  // namespace kvx::restloop
