// Section cuts: the vertical plane of a section line cuts the spheres into circle sections and
// the patch quads into straight section segments. The plane lies at across coordinate t (x for
// lines at constant x, cut direction 0; y for lines at constant y, cut direction 1); the other
// horizontal axis is the along axis, on which every result is expressed.
//
// Section segment (4 REALs): a, za, b, zb; the ends in the order the cut found them (the sweep
// orders them so that a <= b).
// Circle section (4 REALs):
//   field   ball tool (R2 <= 0)                  torus (R2 > 0)
//   p       along position of the centre         along position of the tool axis
//   zc      sphere centre z - 0.01               sphere centre z (the tube centre)
//   radius  sqrt(r^2 - d^2)                      r (tube radius)
//   d2      0                                    d^2, squared axis-to-plane distance
// with d = across coordinate of the centre - t and r the sphere radius.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernels/envelope/sweep_primitives.h"

namespace kvx::envelope {

struct Segment {
  float a = 0.0f;
  float za = 0.0f;
  float b = 0.0f;
  float zb = 0.0f;
};

struct CircleSection {
  float p = 0.0f;
  float zc = 0.0f;
  float radius = 0.0f;
  float d2 = 0.0f;
};

// Appends, in sphere order, the circle section of every sphere the plane cuts: reach
// rho = R2 + r (torus) or r (ball); kept when t - rho + 0.005 < c < t + rho - 0.005 (c the across
// coordinate of the centre), so that grazing cuts of no height are left out.
void cut_spheres(std::span<const Sphere> spheres, float R2, float t, int direction,
                 std::vector<CircleSection>& out);

// Appends at most one segment per quad of the patch. Quad corners P00 = first + r n + c,
// P01 = P00 + 1, P11 = first + (r + 1) n + c + 1, P10 = P11 - 1, boundary P00 P01 P11 P10; a
// corner within 0.001 of the plane is taken at t + 0.001 (no corner on the plane, so every
// crossing is counted once); an edge crosses when exactly one end lies below t, at
// f = (t - u) / (w - u). Two crossings give (first, second); more (a twisted quad) give the
// crossings of least and greatest along position (the first found on ties). The arrays are the
// grid's (x, y, z) for lines at constant x and (y, x, z) for lines at constant y. Reaching
// `segment_limit` segments stops the run (stop_segment_overflow with t).
void cut_patches(const PatchFields& patch, float t, std::span<const float> across,
                 std::span<const float> along, std::span<const float> heights,
                 std::vector<Segment>& out, std::int64_t segment_limit);

// cut_patches on a grid, with the axes of the cut direction.
void cut_patch_grid(const PatchFields& patch, float t, int direction, const PatchGrid& grid,
                    std::vector<Segment>& out, std::int64_t segment_limit);

// The check after all cuts of a line: `segment_count` at or beyond the segment capacity, or, for
// lines at constant x (sens 0) and a program with a circle limit, more circle sections than
// that, stop the run with stop_segment_overflow (the count that tripped, the segment capacity
// as the limit item, t).
void check_line_limits(const Capacities& caps, std::int64_t segment_count,
                       std::int64_t circle_count, int sens, float t);

}  // namespace kvx::envelope
