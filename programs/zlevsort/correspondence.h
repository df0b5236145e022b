// Correspondence between the sub-levels of one level: which contours of sub-level g + 1 continue
// each contour of sub-level g (its descendants), and the inverse relation (its ascendants).
//
// Tests of correspondence, by run mode:
//   normal mode  some window row of i and some window row of j overlap or touch (rows as stored
//                by the reader, already enlarged).
//   curve mode   for a window wi of i and a window wj of j whose rows overlap, a point p of wj
//                inside the row of wi lies nearer than d (squared: d2, strict) to a segment of wi.
//                The distance to a segment counts only inside the segment's box widened by d on
//                both axes (closed); outside it there is no candidate at all (+infinity), so no
//                radius, however large, makes far points near. Distances are 3-D, or XY with the
//                proj3d flag.
//
// Descendant list `des_ind`: for g = 1 .. S - 1 and each contour i of g in order, the contours j
// of g + 1 that correspond, in increasing order; each contour's range (first, last) of positions
// in it, (1, -1) for none. Sub-level S gets (1, -1). At most kCorrespondenceLimit entries: the
// next one is fatal error 11 with kCorrespondenceOverflowText. The ascendants of j (sub-levels 2
// .. S) are the contours i of g - 1 whose range holds j, in increasing order; sub-level 1 gets
// (1, -1). Contours above sub-level S keep (1, -1) in both; an S beyond the tables' sub-levels
// is taken as their count.
//
// Debug lines (console, list-directed): "NIV: " g before each sub-level, "correspondance" i
// "--->" j for each entry, and for the ascendants "NIV: " g and "ascendant" j "--->" i.
//
// Two methods give the same entries in the same order: the literal one tests every pair of
// contours of consecutive sub-levels; the fast one keeps only the pairs whose exact contour boxes
// (union of the window rows) overlap, found through a uniform grid of the next sub-level's boxes,
// tests them with j ascending per i, and in curve mode finds the segments near a point through a
// grid of the widened segment boxes of each window. A box with a bound that is not a number, or
// an inverted one (a negative radius), is paired with every box of the other sub-level, so that
// the exact test decides as the literal method does.
#pragma once

#include <limits>
#include <vector>

#include "curves/geometry/point.h"
#include "programs/zlevsort/level_tables.h"

namespace kvx::zlevsort {

inline constexpr int kCorrespondenceLimit = 100000;
inline constexpr const char* kCorrespondenceOverflowText =
    "procedure correspondance variable     des_ind";

// Distance of a point outside a segment's widened box: no candidate.
inline constexpr float kNoCandidate = std::numeric_limits<float>::infinity();

// A range of positions (1-based) in a list; (1, -1) is the empty range.
struct ListRange {
  int first = 1;
  int last = -1;
  int count() const { return last >= first ? last - first + 1 : 0; }
  bool operator==(const ListRange&) const = default;
};

struct Correspondence {
  std::vector<int> des_ind;            // entry k at [k - 1]: a contour number
  std::vector<ListRange> descendants;  // contour c at [c - 1]
  std::vector<int> ascendant_list;     // entry k at [k - 1]
  std::vector<ListRange> ascendants;   // contour c at [c - 1]

  const ListRange& descendants_of(int c) const {
    return descendants[static_cast<std::size_t>(c - 1)];
  }
  const ListRange& ascendants_of(int c) const {
    return ascendants[static_cast<std::size_t>(c - 1)];
  }
  int des(int k) const { return des_ind[static_cast<std::size_t>(k - 1)]; }
  int ascendant(int k) const { return ascendant_list[static_cast<std::size_t>(k - 1)]; }
};

struct CorrespondOptions {
  bool curve_mode = false;
  float d = 0.0f;   // box margin of the curve-mode test (1.2 r)
  float d2 = 0.0f;  // its square, d * d
  bool proj3d = false;
  bool debug = false;
};

enum class PairMethod { literal, fast };

// Fills des_ind and the descendant ranges of sub-levels 1 to S.
Correspondence correspondance(const LevelTables& t, int S, const CorrespondOptions& o,
                              PairMethod method = PairMethod::fast);

// Fills the ascendant list and ranges of sub-levels 1 to S from the descendants.
void build_ascendants(const LevelTables& t, int S, Correspondence& c, bool debug,
                      PairMethod method = PairMethod::fast);

// The mode's test of correspondence of contour i with contour j.
bool contours_correspond(const LevelTables& t, int i, int j, const CorrespondOptions& o);
bool contours_windows_overlap(const LevelTables& t, int i, int j);
bool contours_near(const LevelTables& t, int i, int j, const CorrespondOptions& o);

// Squared distance from p to the segment of points c and c + 1 (3-D, or XY with proj3d) inside
// the segment's box widened by d (bounds included); kNoCandidate outside it.
float dist_point_segment_in_window(const Point3& p, int c, const LevelTables& t, float d,
                                   bool proj3d);

// The contours of sub-level 1, then each contour of a later sub-level (up to S) that lies in no
// descendant range of the previous sub-level's contours, in order; each with the console line
// "branche: " contour, position.
std::vector<int> list_branches(const LevelTables& t, int S, const Correspondence& c);

}  // namespace kvx::zlevsort
