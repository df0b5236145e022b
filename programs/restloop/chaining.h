// Chaining sections into curves (module chainage), the third phase of every pass: the half-curve
// pairs that curve building wrote to $TMP/c<k-1> are read back as sections, reduced, joined end
// to end where their ends lie within the join limit 5 s^2 (squared plane distance), and the file
// is rewritten: header (old header value, 0, 0), one end marker (99999, 99999, 99999), then each
// chained curve closed by (99999, 99999, orientation) with the orientation +1.0 or -1.0.
//
// Capacities with their fatal texts: 1,000,000 points in one section ("procedure section
// variable sec"), 100,000 reduced points in one section ("procedure lecture variable c"), 10,000
// sections ("procedure lecture variable debut"), fewer than 200,000 points in all ("procedure
// lecture variable cont"), 10,000 chain entries ("procedure tri variable pointeur").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "curves/geometry/point.h"
#include "programs/restloop/run_parameters.h"

namespace kvx::restloop {

inline constexpr std::string_view kStampChainage = "@(#)chainage\t1.7  4/1/99 KARVEX";

struct PassSection {
  std::int32_t first = 0;  // 1-based indices into the point array
  std::int32_t last = 0;
  std::int32_t type = 0;
  std::uint8_t free = 1;
};

struct PassSections {
  std::vector<Point3> points;  // point i is element i - 1
  std::vector<PassSection> sections;
  float header = 0.0f;
  const Point3& at(std::int32_t i) const { return points[static_cast<std::size_t>(i - 1)]; }
};

// The ends of the free sections on a grid of square cells of side sqrt(join limit) (a little
// more, for the rounding of the squared distance): every end within the join limit of a point
// lies in the 3 x 3 cells around it. An end whose coordinates are not finite never counts and
// is left out; a point that is not finite is answered by the literal scan.
class SectionEndGrid {
 public:
  SectionEndGrid(const PassSections& s, float join_limit);
  // False when the join limit gives no usable cell (the literal scan then serves).
  bool usable() const { return usable_; }
  // The ends near e, each as 2 * section + (0 first point, 1 last point), in table order; false
  // when e is not finite.
  bool near(const Point3& e, std::vector<std::uint32_t>& out) const;
  void remove(std::size_t section);

 private:
  std::uint64_t key(std::int64_t i, std::int64_t j) const;
  bool cell_of(const Point3& p, std::int64_t& i, std::int64_t& j) const;

  bool usable_ = false;
  double cell_ = 1.0;
  const PassSections* sections_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

// With `indexed` the nearest-section search goes through a grid of the free section ends (same
// output as the literal scan of every section).
void chain_curves(const RunParameters& params, const std::string& curve_name, bool indexed = true);
PassSections read_pass_sections(const RunParameters& params, const std::string& curve_name);
// The next section into scratch (cleared first): n is the first half's count, type the first
// marker's third value truncated.
void read_flagged_section(int unit, std::vector<Point3>& scratch, int& n, bool& end, int& type);
void clear_section_flags(PassSections& s);
void tri(const RunParameters& params, PassSections& s, const std::string& curve_name,
         bool indexed = true);
// The range (from, to) of the free section to join at the chain end E, marked used (and taken
// off the grid when one is given); false when none.
bool find_nearest_section(const Point3& e, PassSections& s, float join_limit, const Point3& start,
                          std::int32_t& from, std::int32_t& to, SectionEndGrid* grid = nullptr);
void write_chained_curve(int unit, const PassSections& s, const std::vector<std::int32_t>& entries,
                         std::size_t turn, float join_limit);
int compute_orientation(std::int32_t from, std::int32_t to, const PassSections& s);
void measure_end_distances(const Point3& p, const Point3& q, float& plane_sq, float& space_sq);

}  // namespace kvx::restloop
