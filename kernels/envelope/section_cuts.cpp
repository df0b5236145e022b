// Circle sections of spheres and section segments of patch quads.
#include "kernels/envelope/section_cuts.h"

#include <cmath>

#include "kernels/envelope/overflow_stops.h"

namespace kvx::envelope {

namespace {

// Cuts closer than this to a sphere's reach are left out.
constexpr float kGrazingCut = 0.005f;
// A ball circle section sits this far below the sphere centre.
constexpr float kBallDrop = 0.01f;
// A quad corner nearer to the plane than this is moved to this distance beyond it.
constexpr float kCornerNudge = 0.001f;

}  // namespace

// Results are added behind whatever the vector already holds, so one line can collect sections
// over several calls. Both tool kinds share the reach test and differ only in the record they
// store.
void cut_spheres(std::span<const Sphere> spheres, float R2, float t, int direction,
                 std::vector<CircleSection>& out) {
  const bool torus = R2 > 0.0f;
  for (const Sphere& s : spheres) {
    const float rho = torus ? R2 + s.r : s.r;
    const float c = direction == 0 ? s.x : s.y;
    // Written as a negated range test so that a NaN centre, for which both comparisons are false,
    // is skipped too.
    if (!(t - rho + kGrazingCut < c && c < t + rho - kGrazingCut)) continue;
    const float d = c - t;
    const float along = direction == 0 ? s.y : s.x;
    if (torus) {
      out.push_back({along, s.z, s.r, d * d});
    } else {
      // The reach test keeps |d| about 0.005 short of r, so the difference under the root stays
      // positive. With r = 1 and d = 0.5 the radius is sqrt(0.75), about 0.866.
      out.push_back({along, s.z - kBallDrop, std::sqrt(s.r * s.r - d * d), 0.0f});
    }
  }
}

void cut_patches(const PatchFields& patch, float t, std::span<const float> across,
                 std::span<const float> along, std::span<const float> heights,
                 std::vector<Segment>& out, std::int64_t segment_limit) {
  const std::size_t n = static_cast<std::size_t>(patch.points_per_row);
  if (n < 2) return;
  for (int r = 0; r + 1 < patch.rows; ++r) {
    for (std::size_t c = 0; c + 1 < n; ++c) {
      const std::size_t p00 = patch.first + static_cast<std::size_t>(r) * n + c;
      const std::size_t p11 = patch.first + static_cast<std::size_t>(r + 1) * n + c + 1;
      const std::size_t corner[4] = {p00, p00 + 1, p11, p11 - 1};
      float u[4], w[4], z[4];
      for (int k = 0; k < 4; ++k) {
        u[k] = across[corner[k]];
        // Only the across value moves; the along position and height stay those of the real
        // corner.
        if (std::fabs(u[k] - t) < kCornerNudge) u[k] = t + kCornerNudge;
        w[k] = along[corner[k]];
        z[k] = heights[corner[k]];
      }
      float cw[4], cz[4];
      int crossings = 0;
      for (int k = 0; k < 4; ++k) {
        const int e = (k + 1) % 4;
        // Ends on different sides also mean the division below never has a zero denominator. Going
        // round a closed loop the side changes an even number of times, so a quad gives 0, 2 or 4
        // crossings and the arrays of four suffice.
        if ((u[k] < t) == (u[e] < t)) continue;
        const float f = (t - u[k]) / (u[e] - u[k]);
        cw[crossings] = w[k] + f * (w[e] - w[k]);
        cz[crossings] = z[k] + f * (z[e] - z[k]);
        ++crossings;
      }
      if (crossings < 2) continue;
      int lo = 0, hi = 1;
      // Crossings at along 0, 1, 2, 1 give lo = 0 and hi = 2: one segment spans the whole width
      // and the two inner crossings are dropped.
      if (crossings > 2) {
        lo = 0;
        hi = 0;
        for (int k = 1; k < crossings; ++k) {
          if (cw[k] < cw[lo]) lo = k;
          if (cw[k] > cw[hi]) hi = k;
        }
      }
      out.push_back({cw[lo], cz[lo], cw[hi], cz[hi]});
      // The size includes segments appended by earlier calls, so the limit applies to the whole
      // vector and not to this patch.
      if (static_cast<std::int64_t>(out.size()) >= segment_limit) {
        stop_segment_overflow(static_cast<std::int64_t>(out.size()), segment_limit, t);
      }
    }
  }
}

void cut_patch_grid(const PatchFields& patch, float t, int direction, const PatchGrid& grid,
                    std::vector<Segment>& out, std::int64_t segment_limit) {
  if (direction == 0) {
    cut_patches(patch, t, grid.x, grid.y, grid.z, out, segment_limit);
  } else {
    cut_patches(patch, t, grid.y, grid.x, grid.z, out, segment_limit);
  }
}

// Segments are tested first, so their count is the one reported when both limits are passed. A
// circle count equal to its limit still passes, while an equal segment count stops.
void check_line_limits(const Capacities& caps, std::int64_t segment_count,
                       std::int64_t circle_count, int sens, float t) {
  if (segment_count >= caps.segments_per_line) {
    stop_segment_overflow(segment_count, caps.segments_per_line, t);
  }
  if (sens == 0 && caps.line_circles > 0 && circle_count > caps.line_circles) {
    stop_segment_overflow(circle_count, caps.segments_per_line, t);
  }
}

}  // namespace kvx::envelope
