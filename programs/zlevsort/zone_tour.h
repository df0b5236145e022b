// The tour over the eligible regions of one level (the zones): each zone is entered at its start
// record and left at its end record; jumps from a zone's end to another zone's start, weighed by
// the squared plan distance, are taken greedily from the cheapest as long as no zone gets two
// jumps in or out and no jump closes a cycle before every zone is on it; the last jump closes the
// tour, which is then opened at its longest jump.
//
// Files, in $TMP (written by the region ordering):
//   kvxfin.tab  text (unit 10): list-directed lines of four INTEGERs: first record, last
//               record, region number, flag. Only lines whose last record exceeds the first are
//               zones, numbered 1 upwards in file order; at most kZoneLimit.
//   kvxfin.res  unformatted direct, 16-byte records (unit 1): x, y, z of the zone points.
//
// Tour entries 1..n are the zones themselves (start, end, cost 0), then the accepted jumps in
// the order of acceptance; the entry 2n is the closing jump.
//
// Jumps are sorted by the selection sort with exchanges (a later jump wins only when strictly
// cheaper), so equal costs keep the order that sort leaves, not the order of creation.
//
// When every accepted jump costs 0, the longest entry would be the last zone's own entry and the
// walk after it would never emit that zone; the tour is then opened at its closing jump instead,
// so that every zone is emitted.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kvx::zlevsort {

inline constexpr int kZoneLimit = 10000;
inline constexpr const char* kZoneOverflowText = "trop de zones dans lit_tab";
inline constexpr int kZoneTabUnit = 10;
inline constexpr int kZonePointUnit = 1;
// Entries of at most this cost are zones' own entries when the tour is walked.
inline constexpr float kZoneEntryCost = 0.01f;

struct Zone {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t region = 0;
  std::int32_t flag = 0;
};

struct Jump {
  int from = 0;
  int to = 0;
  float cost = 0.0f;
  bool enabled = true;
};

// Reads the zones of a kvxfin.tab (fatal error 11 at the 10001st zone).
std::vector<Zone> read_zones(const char* pattern = "$TMP/kvxfin.tab");

// x and y of a point record.
using RecordXY = std::function<void(int record, float& x, float& y)>;

// The jumps between the zones, in creation order: for i < j, end of i to start of j, then end
// of j to start of i.
std::vector<Jump> build_jumps(const std::vector<Zone>& zones, const RecordXY& xy);

// Selection sort by cost with exchanges, as the tour takes the jumps: for each position i in
// turn, the first jump of least cost at i or after it is exchanged with the jump at i. The
// literal method scans the rest at each position (quadratic in the jump count, about n^4 / 2
// compares for n zones); the fast one finds the same jump with a tournament tree over the
// positions (least cost, then lowest position), so the exchanges and the final order are the
// same. Costs that are not numbers have no order: the fast method then sorts literally.
enum class SortMethod { literal, fast };
void sort_jumps(std::vector<Jump>& jumps, SortMethod method = SortMethod::fast);

// The zone numbers (1 upwards) in tour order; empty for fewer than two zones. Writes the console
// line "pb avec indice_region: " for a cheap jump met where a zone was expected.
std::vector<int> zone_tour(const std::vector<Zone>& zones, const RecordXY& xy,
                           SortMethod method = SortMethod::fast);

// The zones of the files of $TMP and the tour over them.
struct ZonePath {
  std::vector<Zone> zones;
  std::vector<int> order;
};
ZonePath solve_zone_path();

}  // namespace kvx::zlevsort
