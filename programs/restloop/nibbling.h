// Nibbling of tile sections (module grignote): the zone swept by a ball of radius R along the
// previous curves is cut out of the section points of a tile. For each tile segment P -> P + D
// (parameter t from 0 to 1) the intervals of t inside the zone are united; the parts outside are
// written as kept pieces (start point, end point, end marker) and each end at which a kept piece
// meets the zone becomes a boundary point.
//
// Swept zone near a tile (interet): a capsule per previous-curve segment whose squared length
// exceeds the short-segment limit, the two end indices of every shorter one and every residue
// point near the tile as spheres. At most 10,000 of each (fatal error 100 "procedure interet
// variable ner" / "procedure interet variable nsphere").
//
// Interval lists are bounds in ascending order read in pairs; the whole line is
// (-99999, 99999). They grow as needed.
//
// Boundary lists: list 2 (family - 1) + b, b = 1 for the start of a kept piece, 2 for its end
// (X starts, X ends, Y starts, Y ends); each list grows as needed.
//
// Two equivalent scans of the swept zone: the literal one tests every capsule whose box meets
// the segment's box grown by R + 0.1, then every sphere; the indexed one (SweptZoneIndex) puts
// capsule boxes and sphere centres on a grid of cells at least 2R + 0.2 wide and tests only
// those of the cells the grown box meets, capsules in table order and spheres in list order. A
// sphere whose centre lies outside the grown box is farther than R + 0.1 from every point of the
// segment: its interval lies outside [0, 1] and leaves the kept pieces unchanged, so both scans
// write the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "curves/geometry/point.h"
#include "curves/geometry/xy_windows.h"
#include "programs/restloop/curve_pieces.h"

namespace kvx::restloop {

inline constexpr float kWholeLine = 99999.0f;
inline constexpr int kSweptZoneLimit = 10000;

using Intervals = std::vector<float>;

// 17 REALs: frame rows h, g, u; the start point in the frame; the length; the box of the segment
// (xmin, xmax, ymin, ymax).
struct Capsule {
  std::array<float, 3> h{}, g{}, u{};
  std::array<float, 3> origin{};
  float length = 0.0f;
  float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
};

struct SweptZone {
  std::vector<Capsule> capsules;
  // 1-based indices into the curve point array.
  std::vector<std::int32_t> spheres;
};

struct BoundaryLists {
  std::array<std::vector<Point3>, 4> lists;
  // List 1..4.
  std::vector<Point3>& list(int n) { return lists[static_cast<std::size_t>(n - 1)]; }
  const std::vector<Point3>& list(int n) const { return lists[static_cast<std::size_t>(n - 1)]; }
};

void reset_boundary_lists(BoundaryLists& lists);
void store_boundary_point(BoundaryLists& lists, int b, int family, const Point3& p);

// Fills the swept zone near the tile window (already grown by R + 0.1).
void interet(const WindowRecord& tile, const CurvePieces& pieces, float short_segment_limit,
             float radius, SweptZone& zone, int limit = kSweptZoneLimit);
Capsule make_capsule(const Point3& a, const Point3& b, float sqlength);

// Grid of cells over the capsule boxes and sphere centres of one tile.
class SweptZoneIndex {
 public:
  SweptZoneIndex(const SweptZone& zone, std::span<const Point3> curve_points, float radius);
  // Capsules (table positions, ascending) whose box may meet the box, and sphere-list positions
  // (ascending) whose centre lies in the box.
  void query(float xmin, float xmax, float ymin, float ymax, std::vector<std::int32_t>& capsules,
             std::vector<std::int32_t>& spheres) const;

 private:
  void cell_range(float lo, float hi, float origin, int count, int& a, int& b) const;
  std::span<const Point3> points_;
  const SweptZone& zone_;
  float cell_ = 1.0f, x0_ = 0.0f, y0_ = 0.0f;
  int nx_ = 1, ny_ = 1;
  std::vector<std::vector<std::int32_t>> capsule_cells_, sphere_cells_;
  mutable std::vector<std::uint32_t> seen_;
  mutable std::uint32_t stamp_ = 0;
};

// Nibbles segments first..last (1-based) of a run of section points into the kept-point buffer
// (appended) and the boundary lists. With an index, the indexed scan; else the literal one.
void nibble_section(std::span<const Point3> section, int first, int last,
                    std::span<const Point3> curve_points, const SweptZone& zone, float radius_sq,
                    float radius, std::vector<Point3>& kept, int family, BoundaryLists& boundary,
                    const SweptZoneIndex* index = nullptr);

// Geometry helpers (double precision inside, as the Part says).
void transform_to_cylinder_frame(const Point3& p, const Point3& d, const Capsule& c, Point3& pc,
                                 Point3& dc, float& length);
Intervals intersect_capsule(const Point3& p, const Point3& d, float radius_sq, float length);
Intervals intersect_sphere(const Point3& p, const Point3& d, float radius_sq, const Point3& centre);
Intervals solve_segment_quadratic(double a, double b, double c);
void nudge_slab_bounds(double& ta, double& tb);

// Interval helpers.
Intervals unite_intervals(const Intervals& a, const Intervals& b);
Intervals intersect_intervals(const Intervals& a, const Intervals& b);
Intervals complement_in_line(const Intervals& a);
Intervals complement_intervals(const Intervals& a, const Intervals& b);
bool covers_unit_interval(const Intervals& a);
Intervals drop_empty_intervals(const Intervals& a);

// Writes the kept pieces of the kept intervals of segment P + tD.
void write_kept_pieces(const Point3& p, const Point3& d, const Intervals& kept_intervals,
                       std::vector<Point3>& kept, int family, BoundaryLists& boundary);

// Offered by the module and not called by the pass.
// The unit direction and length of B - A.
void unit_direction(const Point3& a, const Point3& b, Point3& u, float& length);
// As solve_segment_quadratic, snapping a root whose distance to 1 or 0 times the length is below
// 0.001: to 0.999 near 1, to 0.00001 near 0.
Intervals solve_segment_quadratic_scaled(double a, double b, double c, double length);
// Without snapping; a root within 1e-6 of 0 or 1 prints "anciennes valeurs:" and both roots,
// solves again with c lowered by 0.0001 a and prints "nouvelles valeurs: " and the new roots.
Intervals solve_segment_quadratic_retry(double a, double b, double c);
// As write_kept_pieces, except that a first bound at exactly 0 is written only when i == k and a
// last bound at exactly 1 only when j - k == 1, so that a piece reaching a segment end runs on
// into the neighbouring segment's piece; every first or last bound written is a boundary point.
void write_joined_pieces(const Point3& p, const Point3& d, const Intervals& kept_intervals,
                         std::vector<Point3>& kept, int i, int j, int k, int family,
                         BoundaryLists& boundary);

}  // namespace kvx::restloop
