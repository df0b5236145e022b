// Ordering and writing the regions of one level into the result pair kvxt1.res / kvxt1.tab.
//
// A region's pieces: for each chain of the region, each member contour and each window of it in
// order, a window ends a piece unless its last point is the first point of the next window (the
// point shared by two windows of one piece, written once). Every piece becomes one line of
// kvxt1.tab: first record, last record, n, region number; n grows by one per line.
// The centre sub-level is written the same way with region number 0, its lines sharing one n.
//
// Orders: by decreasing top Z ($TMP/cheminz.tmp), along the tour over the regions
// ($TMP/chemin.tmp, fewer than kTourRegionLimit regions), else greedily from each region's end
// point to the nearest start (3-D). With $TMP/elireg.tmp, regions with fewer than two piece ends
// are not eligible and are written in no order.
//
// Tour files in $TMP (rewritten at each level that uses the tour):
//   kvxfin.res   unit 8, direct, 16-byte records: header, then the points of the eligible
//                regions as they are written to kvxt1.res
//   kvxfin.tab   unit 9, text: per eligible region first record, last record, region, 1
//   eli_reg.tab  unit 16, direct, 4-byte records: record k the k-th eligible region
// A tour zone's region is the third field of its own kvxfin.tab line, so that a region whose
// line is no zone (a single point) cannot shift the later zones onto other regions; such
// regions are written after the tour, in region order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "programs/zlevsort/chains_regions.h"
#include "programs/zlevsort/level_tables.h"
#include "programs/zlevsort/nearest_index.h"

namespace kvx::zlevsort {

inline constexpr int kOutResUnit = 31;
inline constexpr int kOutTabUnit = 32;
inline constexpr int kTourResUnit = 8;
inline constexpr int kTourTabUnit = 9;
inline constexpr int kTourRegionUnit = 16;
// The tour is used only below this many regions.
inline constexpr int kTourRegionLimit = 100;
// Top Z below which no region is taken.
inline constexpr float kNoTopZ = -99999.0f;
// Start of the nearest-start search.
inline constexpr float kNearestSearchStart = 1e37f;

// The state shared with the level loop: the next record of kvxt1.res and the running number.
struct OutputState {
  std::int64_t next_record = 2;
  std::int32_t n = 1;
};

struct RegionOptions {
  bool eliminate_single = false;  // elireg.tmp
  bool debug = false;             // dbug.dat
};

struct LevelRegions {
  const LevelTables& tables;
  const Chains& chains;
  const Regions& regions;
};

bool region_eligible(const LevelRegions& lr, int region, const RegionOptions& o);
Point3 region_start_point(const LevelRegions& lr, int region);
Point3 region_end_point(const LevelRegions& lr, int region);
float region_top_z(const LevelRegions& lr, int region);

// Appends the region's points and piece lines to units 31 and 32.
void write_region(const LevelRegions& lr, int region, OutputState& out);
// Appends the contours of sub-level s as centre piece lines (region 0, one n for all).
void write_level_contours(const LevelTables& t, int s, OutputState& out);

// The orders, as region numbers (each writes nothing itself).
std::vector<int> nearest_region_order(const LevelRegions& lr, const RegionOptions& o,
                                      SearchMethod method = SearchMethod::fast);
std::vector<int> top_z_region_order(const LevelRegions& lr, const RegionOptions& o,
                                    SearchMethod method = SearchMethod::fast);

// The greedy walk over regions 1..n given by their start and end points (entry r - 1) and
// eligibility: the lowest eligible region first, then repeatedly the eligible region not yet
// taken whose start has the smallest squared 3-D distance (sqdist3) to the end of the last one
// taken, below kNearestSearchStart, the lowest number on a tie; the walk stops when no start is
// below that bound. The literal method scans every region at each step; the fast one asks a
// k-d tree and gives the same order.
std::vector<int> nearest_start_walk(std::span<const Point3> starts, std::span<const Point3> ends,
                                    const std::vector<char>& eligible, SearchMethod method);

// Regions 1..n by decreasing top Z (entry r - 1; kNoTopZ for a region not eligible), the lowest
// number first among equal tops; a top not above kNoTopZ is never taken. The literal method
// picks the highest remaining top n times; the fast one is a stable sort with the same result.
std::vector<int> decreasing_top_order(const std::vector<float>& tops, SearchMethod method);
// Writes the tour files and returns the regions in tour order, then the eligible regions that
// were no zone.
std::vector<int> tour_region_order(const LevelRegions& lr, const RegionOptions& o);

// The whole step: console line "REG: ", the flag files tested, the order chosen and written.
void order_regions(const LevelRegions& lr, const RegionOptions& o, OutputState& out);

}  // namespace kvx::zlevsort
