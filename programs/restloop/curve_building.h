// Curve building from boundary points (module courbe): the searches with which a pass turns the
// boundary points left by nibbling (or read from the border files) into curves. X-family points
// (lists 1 and 2) lie on lines of constant x, Y-family points (lists 3 and 4) on lines of
// constant y; each list is sorted by its sort coordinate (x for lists 1 and 2, y for 3 and 4)
// and every search is a window scan started by bisection. Two points of one family whose sort
// coordinates differ by less than 0.01 are on the same section line.
//
// The points written by the searches are appended to a point sink in the order they go to the
// curve file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "curves/geometry/point.h"
#include "programs/restloop/nibbling.h"

namespace kvx::restloop {

inline constexpr std::string_view kStampCourbe = "@(#)courbe\t1.2  4/3/98 KARVEX";

// The four boundary lists in one store numbered from 1 (index 0 unused), with a usable flag per
// point (1 usable, 0 used or dropped) and each list's first and last index (last < first: empty).
struct BoundaryStore {
  std::vector<Point3> points{Point3{}};
  std::vector<std::uint8_t> usable{0};
  std::array<std::int32_t, 4> first{1, 1, 1, 1};
  std::array<std::int32_t, 4> last{0, 0, 0, 0};

  const Point3& at(std::int32_t i) const { return points[static_cast<std::size_t>(i)]; }
  std::uint8_t& flag(std::int32_t i) { return usable[static_cast<std::size_t>(i)]; }
  std::int32_t first_of(int list) const { return first[static_cast<std::size_t>(list - 1)]; }
  std::int32_t last_of(int list) const { return last[static_cast<std::size_t>(list - 1)]; }
};

// The store of the four lists in list order, each list's points one after the other.
BoundaryStore make_boundary_store(const BoundaryLists& lists);

// Sort coordinate of a list (x for lists 1 and 2, y for 3 and 4) and the coordinate across.
float sort_key(int list, const Point3& p);
float cross_key(int list, const Point3& p);

// Per-list best squared distance and best point index of the last search.
struct ListBest {
  std::array<float, 4> distance{999.0f, 999.0f, 999.0f, 999.0f};
  std::array<std::int32_t, 4> index{0, 0, 0, 0};
};

// Cross candidates of one step: at most 5, each a point index and its squared plane distance
// from the start of the step; nbsol is their count.
struct CrossCandidates {
  std::array<std::int32_t, 5> index{};
  std::array<float, 5> distance{};
  int nbsol = 0;
};

// A bucket index over the sorted boundary lists, so that a window search meets only the points
// of its window: each list is cut into runs of consecutive indices whose sort coordinates share a
// bucket of width w (a few section lines), and each run keeps its points ordered by their cell
// across (width w) and then by index. A search takes the index range of its window along (its
// ends found within the bucket of each end, with the scan's own comparisons: the points the
// literal scan meets before that range fail its window test, and its stop is the range's end)
// and the cells across that cover its window, and goes through the points it finds in
// ascending list index: the candidate limits, the absorption order and the first-on-tie rules
// see the same points in the same order, so every result is the literal scan's. A list that is not
// in ascending order of its sort coordinate or holds a coordinate that is not finite (border files
// are not sorted) is not covered: its searches keep the literal scans.
//
// The index also carries the progress of the start search: a point the start search has passed
// while it was unusable never becomes usable again (only points a curve took while usable get
// their flags back), and a point refused for want of a second point on another section line is
// refused for good (usable points only ever get fewer), so the search resumes where the last
// start was found and retests only the points refused for a crowded start cell.
class BoundaryIndex {
 public:
  BoundaryIndex(const BoundaryStore& store, float w);

  bool covers(int list) const { return lists_[slot(list)].covered; }
  // First index j in [from, last + 1] of a covered list whose sort coordinate is above `value`,
  // or last + 1.
  std::int32_t first_above(int list, std::int32_t from, float value) const;
  // First index j of a covered list whose sort coordinate is not below `value`, or last + 1.
  std::int32_t first_not_below(int list, float value) const;
  // The indices j in [lo, hi) of a covered list whose coordinate across may lie in
  // [across_low, across_high], ascending; every point in that range inside those bounds is
  // among them. False (nothing gathered) when a bound is NaN: the caller scans literally.
  bool gather(int list, std::int32_t lo, std::int32_t hi, double across_low, double across_high,
              std::vector<std::int32_t>& out) const;

  // Progress of the start search in each list.
  struct StartProgress {
    std::int32_t next = 0;             // first index not passed yet
    std::vector<std::int32_t> retest;  // passed points refused for a crowded start cell
  };
  StartProgress& start(int list) { return start_[slot(list)]; }

 private:
  struct Entry {
    std::int64_t cell;
    std::int32_t index;
  };
  struct ListIndex {
    bool covered = false;
    std::int32_t first = 1;
    std::int32_t last = 0;
    std::vector<float> keys;              // sort coordinate of index first + k
    std::vector<std::int32_t> runs;       // first index of each run, then last + 1
    std::vector<Entry> entries;           // position j - first, ordered within each run
    std::vector<std::int64_t> run_cells;  // bucket of each run
    // For bucket c from cell_base on: the first run whose bucket is c or above (empty when the
    // buckets span too wide a range; bisection then serves).
    std::int64_t cell_base = 0;
    std::vector<std::int32_t> cell_runs;
  };
  // First index j >= first whose sort coordinate is above `value` (above: true), or not below it.
  std::int32_t bound(const ListIndex& li, float value, bool above) const;
  static std::size_t slot(int list) { return static_cast<std::size_t>(list - 1); }
  std::int64_t cell_of(double v) const;

  double cell_ = 1.0;
  std::array<ListIndex, 4> lists_;
  std::array<StartProgress, 4> start_;
};

// The curve being followed.
struct CurveCursor {
  Point3 first;  // the first point F
  Point3 a;      // the previous point
  Point3 b;      // the last point
  int list_a = 0;
  int list_b = 0;
  int first_list = 0;
  std::int32_t first_index = 0;
  std::int32_t b_index = 0;
  std::int32_t code = 0;  // orientation code, +1 or -1
  bool found = false;
};

// Every point of every list usable; stores the module stamp.
void reset_point_flags(BoundaryStore& store);
// Clears the flag of every point of the list without a neighbour within sqrt(m^2 + 1) s on
// another section line; prints "points elimines: " and the count in debug mode. Returns the count.
// With an index covering the list the same answer comes from the index.
int drop_isolated_points(int list, BoundaryStore& store, int m, float s, bool debug,
                         const BoundaryIndex* index = nullptr);
// Start index of a window scan for the low end `value`.
std::int32_t find_list_position(int list, float value, const BoundaryStore& store);
// Starts a curve and writes its first points; cursor.found tells whether one started.
// With an index, the searches go through it and the start search resumes from its progress (the
// index must then serve every start of the phase, with the flags changed only by these searches).
void follow_curve(BoundaryStore& store, CurveCursor& cursor, float w, float t, int seed,
                  std::vector<Point3>& out, BoundaryIndex* index = nullptr);
// Index of the next point after B in the list, or 0 (mode 1 absorbs within sqrt(3) t).
void find_next_point(int list, const Point3& a, const Point3& b, BoundaryStore& store,
                     std::int32_t& found, float& best, float w, float t, int mode,
                     const BoundaryIndex* index = nullptr);
// The second point of a new curve from list index `start` on, or 0.
void find_section_neighbour(int list, const Point3& a, const BoundaryStore& store,
                            std::int32_t& found, float& best, float w, std::int32_t start,
                            const BoundaryIndex* index = nullptr);
// 999 when the start at A may be used, 0 when the other family's grid cell next to it holds
// more than one usable point.
int check_start_cell(int list, const Point3& a, const BoundaryStore& store, float s_prime,
                     const BoundaryIndex* index = nullptr);
// Cosine of the plane angle between A->B and B->(x, y), or -1 when below 0.5 or undefined.
float turn_cosine(const Point3& a, const Point3& b, float x, float y);
// The candidate nearest B in three dimensions off B's section line (sort coordinate of `list`),
// or 0; 0 also when its z differs from B's by more than 5.
std::int32_t pick_nearest_candidate(const Point3& b, const BoundaryStore& store,
                                    const std::vector<std::int32_t>& candidates, int list);
void other_family_lists(int list, int& first, int& second);
void clear_list_best(ListBest& best);
// The list of the other family that the step A->B turns into, or 0.
int choose_next_lists(int list, const Point3& a, const Point3& b, float t);
void collect_cross_candidates(int list, const Point3& a, const Point3& b, BoundaryStore& store,
                              CrossCandidates& cross, float t,
                              const BoundaryIndex* index = nullptr);
void consume_cross_points(int list, const Point3& a, const Point3& b, BoundaryStore& store,
                          CrossCandidates& cross, float t, const BoundaryIndex* index = nullptr);
// Writes one or two cross candidates (nearer A first) and clears their flags; nothing otherwise.
void write_step_points(const CrossCandidates& cross, BoundaryStore& store,
                       std::vector<Point3>& out);
std::int32_t set_orientation_code(const Point3& a, const Point3& b, int list, std::int32_t seed);
// A := saved second point, B := F, and F written again.
void restart_at_first_point(CurveCursor& cursor, const Point3& saved, std::vector<Point3>& out);
// "  NIV: " with the pass number, then each list's last - first and the profile count.
void print_level_line(std::int32_t pass, const BoundaryStore& store, std::int32_t profile_count);

}  // namespace kvx::restloop
