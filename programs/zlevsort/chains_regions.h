// Chains and regions of one level: contours followed down the sub-levels while the
// correspondence is one to one, and the chains grouped into the regions that are ordered and
// written per level.
//
// Chains, numbered 1..R in the order of their creation. A chain starts at the first contour of
// sub-levels 1..S (sub-level order, then contour order) that no chain holds yet, and grows while
// its last contour c has exactly one descendant j and j has at most one ascendant. Otherwise it
// ends: a split (two or more descendants) records the descendants linked to c, in nearest-centroid
// order (the first linked one, then repeatedly the nearest centroid to the last appended, equal
// distances to the first in list order); a merge (the single descendant j has several ascendants)
// records j when linked. So every branch is a contour that heads a chain of its own.
//
// Linked: in curve mode always; in normal mode when, for some segment a1a2 of a window of c and
// some segment b1b2 of a window of j, one of the squared 3-D distances of b1, b2 to a1a2 or of
// a1, a2 to b1b2 is below link_sq (10 r^2, strict).
//
// Regions, numbered in the order of their lowest chain: the region walk starts from the lowest
// chain not yet in a region and pops branch contours from a stack; for a popped x it climbs from
// x to the lowest free chain whose branches hold the current contour, then to that chain's first
// member, as far up as such chains go; the chain reached is the last climbed to, or else the free
// chain headed by x; it joins the region and pushes its branches in order. Every chain is in
// exactly one region, and the regions are the connected components of the graph that joins each
// chain to the chains headed by its branches.
//
// Both lists are arranged as the level tables are: positions from 1, chain t holding positions
// start(t) .. start(t + 1) - 1.
//
// Two methods give the same lists: the literal one rescans contours and chains from the start for
// every search and tests every segment pair for a link; the fast one keeps cursors over the
// contours and chains, an index from each contour to the chains whose branches hold it, and for
// the link test the segment end points of each contour in cells no smaller than the link reach,
// met by the boxes of the other contour's segments widened by that reach.
//
// Debug files (dump_chain_files, dump_region_files), in $TMP, n as int_to_text writes it:
//   niv<n>.tmp  curve file (unit 10): header record of the INTEGERs 2 and 0; for each member
//               contour of chain n, for each window its first to its last point but one, then
//               the last point of the contour's last window, then an end marker (99999 x 3)
//   tamp<n>.tmp text (unit 17): one list-directed line per member contour, its number
//   pb<n>.tmp   text (unit 18): one line per branch contour of the chain
//   reg<n>.tmp  as niv<n>.tmp, over the member contours of all the chains of region n in order
#pragma once

#include <span>
#include <vector>

#include "programs/zlevsort/correspondence.h"
#include "programs/zlevsort/level_tables.h"

namespace kvx::zlevsort {

inline constexpr int kChainFileUnit = 10;
inline constexpr int kChainMembersUnit = 17;
inline constexpr int kChainBranchesUnit = 18;
// Start of the nearest-centroid search (squared model units).
inline constexpr float kCentroidSearchStart = 1e37f;

// Lists of contour numbers (or chain numbers) per item, as the level tables arrange them.
struct ItemLists {
  std::vector<int> entries;
  std::vector<int> start{1};

  int count() const { return static_cast<int>(start.size()) - 1; }
  std::span<const int> of(int t) const {
    const auto b = static_cast<std::size_t>(start[static_cast<std::size_t>(t - 1)] - 1);
    const auto e = static_cast<std::size_t>(start[static_cast<std::size_t>(t)] - 1);
    return std::span<const int>(entries).subspan(b, e - b);
  }
  void close_item() { start.push_back(static_cast<int>(entries.size()) + 1); }
};

struct Chains {
  ItemLists members;
  ItemLists branches;
  int count() const { return members.count(); }
};

// The chain list of each region.
using Regions = ItemLists;

struct LinkOptions {
  bool curve_mode = false;
  float link_sq = 0.0f;  // 10 r^2
};

Chains build_chains(const LevelTables& t, int S, const Correspondence& c, const LinkOptions& o,
                    PairMethod method = PairMethod::fast);

// The next member of the chain ending at contour c, or 0 once the chain's branches are appended
// to `branches`.
int extend_chain(const LevelTables& t, int c, const Correspondence& corr,
                 std::vector<int>& branches, const LinkOptions& o,
                 PairMethod method = PairMethod::fast);

bool has_single_ascendant(int j, const Correspondence& c);

bool contours_linked(const LevelTables& t, int c, int j, const LinkOptions& o,
                     PairMethod method = PairMethod::fast);

// Appends the contours of `list` to `branches` in nearest-centroid order.
void order_by_centroid(const LevelTables& t, const std::vector<int>& list,
                       std::vector<int>& branches, PairMethod method = PairMethod::fast);

// The nearest-centroid walk over points (x, y; z is 0): position 0 first, then repeatedly the
// position not yet taken whose point has the smallest squared XY distance to the last one taken,
// below kCentroidSearchStart, the lowest position on a tie; when no distance is below it, the
// lowest position not yet taken. The literal method scans every position at each step; the fast
// one asks a k-d tree and gives the same walk.
std::vector<int> nearest_centroid_walk(std::span<const Point3> centroids, PairMethod method);

Regions build_regions(const Chains& chains, PairMethod method = PairMethod::fast);

void dump_chain_files(const LevelTables& t, const Chains& chains);
void dump_region_files(const LevelTables& t, const Chains& chains, const Regions& regions);

}  // namespace kvx::zlevsort
