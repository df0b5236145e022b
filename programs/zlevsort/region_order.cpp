/*
 * Chooses the order in which the regions of a level are output and writes their points and piece
 * table. Two flags set from marker files select decreasing top z, a tour solved through temporary
 * files, or a walk to the nearest next start. Each of these yields region numbers counted from 1,
 * while the vectors behind them are indexed from 0. The chosen regions are written one by one, and
 * OutputState carries the next record and the running number n from one call to the next, so the
 * order of calls fixes the numbering.
 */
#include "programs/zlevsort/region_order.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "curves/files/direct_files.h"
#include "curves/geometry/distance.h"
#include "programs/zlevsort/zone_tour.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace kvx::zlevsort {
namespace {

// A window ends a piece unless its last point is the first point of the next window.
bool ends_piece(const LevelTables& t, int w) {
  // The count is tested first, so window w + 1 is looked up only when it exists. Windows 1..5 and
  // 5..9 form one piece, 1..5 and 6..9 two. The next window counts whichever contour it belongs
  // to.
  return w >= t.window_count() || t.last_point(w) != t.first_point(w + 1);
}

template <typename Fn>
void for_each_member(const LevelRegions& lr, int region, Fn fn) {
  // This order is also the output order, and region_start_point and region_end_point depend on it
  // when they take the front and back members.
  for (int chain : lr.regions.of(region))
    for (int c : lr.chains.members.of(chain)) fn(c);
}

// Writes the points of contour c from record `next` on through `put`, calling `piece` with the
// first and last record of each piece.
template <typename Put, typename Piece>
void write_contour(const LevelTables& t, int c, std::int64_t& next, std::int64_t& first, Put put,
                   Piece piece) {
  // A point shared with the next window is left for that window to write. From next = 2, windows
  // 1..5 and 5..9 put points 1..4, then 5..9, in records 2..10; piece gets (2, 10) and first
  // becomes 11. Since first belongs to the caller, a piece still open at the end of one contour
  // continues in the next call.
  for (int w = t.first_window(c); w <= t.last_window(c); ++w) {
    const bool ends = ends_piece(t, w);
    const int last = ends ? t.last_point(w) : t.last_point(w) - 1;
    for (int p = t.first_point(w); p <= last; ++p) put(next++, t.point(p));
    if (ends) {
      piece(first, next - 1);
      first = next;
    }
  }
}

void put_output(std::int64_t rec, const Point3& p) {
  numio::write_direct(kOutResUnit, rec, {p.x, p.y, p.z});
}

void write_regions(const LevelRegions& lr, const std::vector<int>& order, OutputState& out) {
  for (int r : order) write_region(lr, r, out);
}

}  // namespace

bool region_eligible(const LevelRegions& lr, int region, const RegionOptions& o) {
  if (!o.eliminate_single) return true;
  // Counts with the same test that write_contour uses, so ends equals the number of pieces the
  // region would be written as; a region of one piece is refused.
  int ends = 0;
  for_each_member(lr, region, [&](int c) {
    for (int w = lr.tables.first_window(c); w <= lr.tables.last_window(c); ++w)
      if (ends_piece(lr.tables, w)) ++ends;
  });
  return ends >= 2;
}

Point3 region_start_point(const LevelRegions& lr, int region) {
  const int chain = lr.regions.of(region).front();
  const int c = lr.chains.members.of(chain).front();
  return lr.tables.point(lr.tables.first_point(lr.tables.first_window(c)));
}

Point3 region_end_point(const LevelRegions& lr, int region) {
  const int chain = lr.regions.of(region).back();
  const int c = lr.chains.members.of(chain).back();
  const int w = lr.tables.last_window(c);
  // The point before the last one: a last window 5..9 gives point 8, while 5..5 gives 4, which
  // lies outside it.
  const int p = lr.tables.last_point(w) - 1;
  // A last window of one point has no point before its last inside it: the region's start.
  if (p < lr.tables.first_point(w)) return region_start_point(lr, region);
  return lr.tables.point(p);
}

float region_top_z(const LevelRegions& lr, int region) {
  // Also the result for a region without points, which decreasing_top_order then leaves out.
  float top = kNoTopZ;
  const LevelTables& t = lr.tables;
  for_each_member(lr, region, [&](int c) {
    for (int w = t.first_window(c); w <= t.last_window(c); ++w)
      for (int p = t.first_point(w); p < t.last_point(w); ++p) top = std::max(top, t.point(p).z);
    // The loop above stops short of each window's last point, so the contour's final point is
    // added here. The guard covers a contour without windows.
    if (t.last_window(c) >= t.first_window(c))
      top = std::max(top, t.point(t.last_point(t.last_window(c))).z);
  });
  return top;
}

void write_region(const LevelRegions& lr, int region, OutputState& out) {
  std::int64_t first = out.next_record;
  for_each_member(lr, region, [&](int c) {
    write_contour(lr.tables, c, out.next_record, first, put_output,
                  [&](std::int64_t a, std::int64_t b) {
                    // Each piece gets its own number: with n = 7, a region of two pieces writes
                    // lines numbered 7 and 8 and leaves n at 9.
                    numio::write_list(kOutTabUnit,
                                      {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                                       out.n, std::int32_t{region}});
                    ++out.n;
                  });
  });
}

void write_level_contours(const LevelTables& t, int s, OutputState& out) {
  if (s >= 1 && s <= t.sublevel_count()) {
    std::int64_t first = out.next_record;
    for (int c = t.first_contour(s); c <= t.last_contour(s); ++c) {
      write_contour(t, c, out.next_record, first, put_output, [&](std::int64_t a, std::int64_t b) {
        numio::write_list(kOutTabUnit, {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                                        out.n, std::int32_t{0}});
      });
    }
  }
  // Unlike write_region, all pieces of the level share one n, which advances once, even when s is
  // out of range and nothing was written.
  ++out.n;
}

std::vector<int> nearest_start_walk(std::span<const Point3> starts, std::span<const Point3> ends,
                                    const std::vector<char>& eligible, SearchMethod method) {
  const std::size_t count = starts.size();
  std::vector<char> left(count, 0);
  int remaining = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Entries of eligible must be 0 or 1: any nonzero value counts as remaining, but the search
    // for the first region looks for exactly 1.
    left[i] = eligible[i];
    if (left[i]) ++remaining;
  }
  std::vector<int> order;
  if (remaining == 0) return order;
  std::optional<NearestIndex> index;
  if (method == SearchMethod::fast) {
    index.emplace(starts, &sqdist3);
    // The index is built over all starts, so the ineligible ones, whose points may be mere
    // defaults, have to be taken out before the first query.
    for (std::size_t i = 0; i < count; ++i)
      if (!left[i]) index->remove(static_cast<int>(i));
  }
  const auto take = [&](std::size_t i) {
    order.push_back(static_cast<int>(i) + 1);
    left[i] = 0;
    if (index) index->remove(static_cast<int>(i));
    --remaining;
  };
  take(static_cast<std::size_t>(std::find(left.begin(), left.end(), 1) - left.begin()));
  while (remaining > 0) {
    const Point3& cur = ends[static_cast<std::size_t>(order.back() - 1)];
    const NearestHit hit = index
                               ? index->nearest(cur, kNearestSearchStart)
                               : nearest_by_scan(starts, left, cur, kNearestSearchStart, &sqdist3);
    // No start within kNearestSearchStart: the walk stops, and eligible regions not yet reached
    // are absent from the result.
    if (hit.index < 0) break;
    take(static_cast<std::size_t>(hit.index));
  }
  return order;
}

std::vector<int> nearest_region_order(const LevelRegions& lr, const RegionOptions& o,
                                      SearchMethod method) {
  const int count = lr.regions.count();
  std::vector<char> eligible(static_cast<std::size_t>(count), 0);
  std::vector<Point3> starts(static_cast<std::size_t>(count));
  std::vector<Point3> ends(static_cast<std::size_t>(count));
  for (int r = 1; r <= count; ++r) {
    // Skipped regions keep flag 0 and default points, which holds their place so that index r - 1
    // still means region r.
    if (!region_eligible(lr, r, o)) continue;
    eligible[static_cast<std::size_t>(r - 1)] = 1;
    starts[static_cast<std::size_t>(r - 1)] = region_start_point(lr, r);
    ends[static_cast<std::size_t>(r - 1)] = region_end_point(lr, r);
  }
  return nearest_start_walk(starts, ends, eligible, method);
}

std::vector<int> decreasing_top_order(const std::vector<float>& tops, SearchMethod method) {
  std::vector<int> order;
  const int count = static_cast<int>(tops.size());
  if (method == SearchMethod::fast) {
    for (int r = 1; r <= count; ++r)
      if (tops[static_cast<std::size_t>(r - 1)] > kNoTopZ) order.push_back(r);
    // Stability keeps equal tops in region order, as the strict comparison of the literal method
    // does: tops 5, 9, 5 give 2, 1, 3 either way.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return tops[static_cast<std::size_t>(a - 1)] > tops[static_cast<std::size_t>(b - 1)];
    });
    return order;
  }
  std::vector<float> top = tops;
  for (int k = 0; k < count; ++k) {
    int best = 0;
    float best_z = kNoTopZ;
    for (int r = 1; r <= count; ++r) {
      if (top[static_cast<std::size_t>(r - 1)] > best_z) {
        best_z = top[static_cast<std::size_t>(r - 1)];
        best = r;
      }
    }
    if (best == 0) break;
    order.push_back(best);
    // Lowered to the starting value of best_z, so this region cannot be picked again.
    top[static_cast<std::size_t>(best - 1)] = kNoTopZ;
  }
  return order;
}

std::vector<int> top_z_region_order(const LevelRegions& lr, const RegionOptions& o,
                                    SearchMethod method) {
  const int count = lr.regions.count();
  std::vector<float> top(static_cast<std::size_t>(count), kNoTopZ);
  for (int r = 1; r <= count; ++r)
    if (region_eligible(lr, r, o)) top[static_cast<std::size_t>(r - 1)] = region_top_z(lr, r);
  return decreasing_top_order(top, method);
}

std::vector<int> tour_region_order(const LevelRegions& lr, const RegionOptions& o) {
  open_direct_file(kTourResUnit, "$TMP/kvxfin.res", 2, 16);
  int code = 0;
  // Mode 2 with every failure fatal: a tour file that cannot be created stops the run.
  open_text_file(kTourTabUnit, "$TMP/kvxfin.tab", -2, code);
  open_direct_file(kTourRegionUnit, "$TMP/eli_reg.tab", 2, 4);
  std::vector<int> eligible;
  // Points in the tour file begin at record 2.
  std::int64_t next = 2;
  for (int r = 1; r <= lr.regions.count(); ++r) {
    if (!region_eligible(lr, r, o)) continue;
    eligible.push_back(r);
    numio::write_direct(kTourRegionUnit, static_cast<std::int64_t>(eligible.size()),
                        {std::int32_t{r}});
    const std::int64_t first = next;
    // write_contour needs a piece start to track, but the empty piece callback drops it: the tour
    // table gets one line per region, however many pieces it has.
    std::int64_t piece_first = next;
    for_each_member(lr, r, [&](int c) {
      write_contour(
          lr.tables, c, next, piece_first,
          [](std::int64_t rec, const Point3& p) {
            numio::write_direct(kTourResUnit, rec, {p.x, p.y, p.z});
          },
          [](std::int64_t, std::int64_t) {});
    });
    numio::write_list(kTourTabUnit,
                      {static_cast<std::int32_t>(first), static_cast<std::int32_t>(next - 1),
                       std::int32_t{r}, std::int32_t{1}});
  }
  // solve_zone_path receives no arguments, so the three files are completed and closed before it
  // runs.
  numio::close(kTourResUnit);
  numio::close(kTourTabUnit);
  numio::close(kTourRegionUnit);
  std::vector<int> order;
  if (eligible.empty()) return order;
  const ZonePath path = solve_zone_path();
  // path.order holds positions in path.zones counted from 1, not region numbers: with zones for
  // regions 4 and 7, the order 2, 1 becomes 7, 4.
  for (int z : path.order) order.push_back(path.zones[static_cast<std::size_t>(z - 1)].region);
  // A single zone may come back with an empty order; its region is still output.
  if (path.order.empty() && path.zones.size() == 1) order.push_back(path.zones.front().region);
  // Eligible regions whose line is no zone, after the tour in region order.
  std::unordered_set<int> zoned;
  for (const Zone& z : path.zones) zoned.insert(z.region);
  for (int r : eligible)
    if (!zoned.count(r)) order.push_back(r);
  return order;
}

void order_regions(const LevelRegions& lr, const RegionOptions& o, OutputState& out) {
  const int count = lr.regions.count();
  if (o.debug) dump_region_files(lr.tables, lr.chains, lr.regions);
  numio::console_list({"REG: ", std::int32_t{count}});
  int chemin = 0;
  int cheminz = 0;
  check_file_exists("$TMP/chemin.tmp", chemin);
  check_file_exists("$TMP/cheminz.tmp", cheminz);
  // From kTourRegionLimit regions on, the tour is replaced by the nearest-start walk. The top z
  // order is tested first and is not affected by the limit.
  if (count >= kTourRegionLimit) chemin = 0;
  if (cheminz != 0) {
    write_regions(lr, top_z_region_order(lr, o), out);
  } else if (chemin != 0) {
    if (o.debug) numio::console_list({"recherche du chemin minimum"});
    if (count > 0) {
      for (int r : tour_region_order(lr, o)) {
        if (o.debug) numio::console_list({"indice_region: ", std::int32_t{r}, std::int32_t{count}});
        write_region(lr, r, out);
      }
    }
  } else {
    if (o.debug) {
      numio::console_list({"chainage par la distance la phus courte"});
      numio::console_list({"nbregion: ", std::int32_t{count}});
      numio::console_list(
          {"debut fin : ", std::int32_t{lr.regions.start[0]},
           std::int32_t{lr.regions.start.size() > 1 ? lr.regions.start[1] - 1 : 0}});
    }
    write_regions(lr, nearest_region_order(lr, o), out);
  }
}

}  // namespace kvx::zlevsort
