// The sweep primitives of a tool move: spheres, swept patches and their headers, the move frame,
// the cross-section thinning and the window test of a move.
//
// A short move and the ends of every move become spheres of radius rs; a long move becomes a
// patch, a ruled grid between the tool's cross-section at the start Q and the same cross-section
// translated to the end P. A long move that finds no room as a patch is kept as a deferred move
// and rebuilt, without thinning, for every section line in a grid of its own, so that a rebuild
// never overwrites a stored patch.
//
// Patch header record (11 REALs; integers held as REALs):
//   field  patch                         deferred move
//   0..3   box xmin, xmax, ymin, ymax     box xmin, xmax, ymin, ymax
//   4      points per row n               Q.x
//   5      rows, always 2                 Q.y
//   6      index of the first point       Q.z
//          (from 0, in the patch grid)
//   7      0                              P.x
//   8..9   unused (0)                     P.y, P.z
//   10     unused (0)                     radius rs
// Whether a header is a patch or a deferred move follows from its position: patches first.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "curves/geometry/point.h"
#include "kernels/envelope/envelope_profiles.h"

namespace kvx::envelope {

// A sphere record: centre and radius.
struct Sphere {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float r = 0.0f;
};

// The patch grid: three coordinate arrays; a patch occupies 2n consecutive points, row 1 (the
// cross-section at Q) then row 2 (the same points plus P - Q).
struct PatchGrid {
  std::vector<float> x, y, z;
  std::size_t size() const { return x.size(); }
  void clear() {
    x.clear();
    y.clear();
    z.clear();
  }
};

struct Box {
  float xmin = 999999.0f;
  float xmax = -999999.0f;
  float ymin = 999999.0f;
  float ymax = -999999.0f;
};

struct PatchHeader {
  std::array<float, 11> f{};
  Box box() const { return {f[0], f[1], f[2], f[3]}; }
};

// The fields of a stored patch that the cut reads.
struct PatchFields {
  int points_per_row = 0;
  int rows = 2;
  std::size_t first = 0;
};

PatchHeader patch_header(const Box& box, int points_per_row, std::size_t first);
PatchFields patch_fields(const PatchHeader& h);
// A deferred move: its box is the XY box of Q and P widened by reach = R2 + rs.
PatchHeader deferred_header(const Point3& Q, const Point3& P, float rs, float reach);
Point3 deferred_start(const PatchHeader& h);
Point3 deferred_end(const PatchHeader& h);

// A long move with header index k (from 1) becomes a stored patch when k is below the header
// capacity and the grid holds fewer points than the acceptance limit.
bool may_store_patch(std::int64_t k, std::size_t grid_points, const Capacities& caps);

// Whether a header's box reaches the line at across coordinate t and the profile range
// [start, end]: sens 0 (lines at constant x) box xmin <= t <= box xmax, box ymin <= end and
// box ymax >= start; otherwise the same with x and y exchanged.
bool header_reaches_line(const PatchHeader& h, float t, float start, float end, int sens);

// Result 1 (true) when the move may reach the band. sens 0: the x extent of the move against the
// across window, the y extent against the y range; otherwise the x extent against the x range and
// the y extent against the across window. An extent misses a window when both ends lie below its
// low bound or both above its high bound; the bounds count as inside.
bool check_move_window(float qx, float qy, float px, float py, float across_lo, float across_hi,
                       float y_lo, float y_hi, float x_lo, float x_hi, int sens);

// The move frame: V the horizontal unit vector at right angles to the move (to its left seen
// from above), U = D x V with D the unit direction, so U points upward for a level or rising
// move. ok false (and U, V untouched) when the squared XY length is below 0.0001.
struct MoveFrame {
  bool ok = false;
  Point3 U, V;
};
MoveFrame make_move_frame(const Point3& Q, const Point3& P);

// Squared distance from M to the line through A and B, with the foot parameter
// (B - A).(M - A) / |B - A|^2; NaN when A = B (so that no "farther than" test holds).
float measure_chord_deviation(const Point3& M, const Point3& A, const Point3& B);

// Chord thinning of a cross-section in three dimensions: keeps the first and the last point and,
// from each anchor, the point before the first j that is more than 10 points on or has a point
// strictly between anchor and j farther than `tolerance` from their chord. Kept points move to
// the front; the vector shrinks to them.
void thin_section_points(std::vector<Point3>& points, float tolerance);

// The outcome of a patch build: ok false when the move has no frame (nothing appended, the box
// keeps its start values 999999, -999999, 999999, -999999).
struct PatchBuild {
  bool ok = false;
  int points_per_row = 0;
  std::size_t first = 0;
  Box box;
};

// Builds the patch of the move Q -> P for radius r and appends its two rows to the grid.
// Cross-section point k = 1..n: c := cos(a_k) V + sin(a_k) U (U := (0, 0, 1) when its horizontal
// part is below 0.001); ball (R2 <= 0): Q + r c; torus: Q + r c + R2 (c.x, c.y, 0) / |(c.x, c.y)|,
// the horizontal offset left out when |(c.x, c.y)| < 0.0001. A torus section is thinned with
// tolerance 0.005 when `thin`. The box is the XY box of both rows widened by 0.1.
PatchBuild build_move_patch(std::span<const float> angle_sin, std::span<const float> angle_cos,
                            float R2, PatchGrid& grid, const Point3& Q, const Point3& P, float r,
                            bool thin);

// Rebuilds a deferred move for one line into its own grid (emptied first), without thinning and
// with the radius the record stores.
PatchBuild rebuild_deferred_move(const PatchHeader& h, std::span<const float> angle_sin,
                                 std::span<const float> angle_cos, float R2, PatchGrid& rebuild);

}  // namespace kvx::envelope
