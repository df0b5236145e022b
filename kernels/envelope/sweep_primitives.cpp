// Spheres, swept patches, the move frame, the cross-section thinning and the move window test.
#include "kernels/envelope/sweep_primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvx::envelope {

namespace {

// Below this squared XY length a move has no horizontal direction.
constexpr float kMinFrameXY2 = 0.0001f;
// Below this horizontal part of U the move counts as level (slope below 0.001).
constexpr float kLevelSlope = 0.001f;
// Below this horizontal part a torus cross-section direction gets no outward offset.
constexpr float kMinHorizontal = 0.0001f;
// Chord tolerance of the torus cross-section thinning.
constexpr float kSectionThinTolerance = 0.005f;
// Margin added to the patch box on every side.
constexpr float kBoxMargin = 0.1f;
// A thinning run breaks after this many points.
constexpr std::size_t kSectionRun = 10;

}  // namespace

// Turns straight tool moves into geometry that can be cut later. A long move gets a frame at right
// angles to it, a cross-section laid out in that frame, and two copies of the section appended to
// the grid, which a header then locates by box and first index. The same kind of record can
// instead keep the end points and radius, from which the patch is rebuilt when needed. The box and
// window tests compare XY extents only, so they can rule a move out but do not prove contact.
PatchHeader patch_header(const Box& box, int points_per_row, std::size_t first) {
  PatchHeader h;
  h.f = {box.xmin,
         box.xmax,
         box.ymin,
         box.ymax,
         static_cast<float>(points_per_row),
         2.0f,
         static_cast<float>(first),
         0.0f,
         0.0f,
         0.0f,
         0.0f};
  return h;
}

// The casts restore the integers exactly only while they stay within 16,777,216, up to which a
// float holds every whole number.
PatchFields patch_fields(const PatchHeader& h) {
  return {static_cast<int>(h.f[4]), static_cast<int>(h.f[5]), static_cast<std::size_t>(h.f[6])};
}

PatchHeader deferred_header(const Point3& Q, const Point3& P, float rs, float reach) {
  PatchHeader h;
  h.f = {std::min(Q.x, P.x) - reach,
         std::max(Q.x, P.x) + reach,
         std::min(Q.y, P.y) - reach,
         std::max(Q.y, P.y) + reach,
         Q.x,
         Q.y,
         Q.z,
         P.x,
         P.y,
         P.z,
         rs};
  return h;
}

Point3 deferred_start(const PatchHeader& h) { return {h.f[4], h.f[5], h.f[6]}; }
Point3 deferred_end(const PatchHeader& h) { return {h.f[7], h.f[8], h.f[9]}; }

// Counts the points already stored, not those about to be added, so the last accepted patch may
// end past the limit: with a limit of 295,800, a grid of 295,799 points still takes a whole patch.
bool may_store_patch(std::int64_t k, std::size_t grid_points, const Capacities& caps) {
  return k < caps.patch_headers && static_cast<std::int64_t>(grid_points) < caps.patch_grid_accept;
}

bool header_reaches_line(const PatchHeader& h, float t, float start, float end, int sens) {
  const Box b = h.box();
  if (sens != 0) return b.ymin <= t && t <= b.ymax && b.xmin <= end && b.xmax >= start;
  return b.xmin <= t && t <= b.xmax && b.ymin <= end && b.ymax >= start;
}

namespace {

bool extent_misses(float e0, float e1, float lo, float hi) {
  return (e0 < lo && e1 < lo) || (e0 > hi && e1 > hi);
}

}  // namespace

bool check_move_window(float qx, float qy, float px, float py, float across_lo, float across_hi,
                       float y_lo, float y_hi, float x_lo, float x_hi, int sens) {
  if (sens == 0) {
    return !extent_misses(qx, px, across_lo, across_hi) && !extent_misses(qy, py, y_lo, y_hi);
  }
  return !extent_misses(qx, px, x_lo, x_hi) && !extent_misses(qy, py, across_lo, across_hi);
}

MoveFrame make_move_frame(const Point3& Q, const Point3& P) {
  MoveFrame m;
  const float dx = P.x - Q.x;
  const float dy = P.y - Q.y;
  const float dz = P.z - Q.z;
  const float xy2 = dx * dx + dy * dy;
  // Leaving here keeps the division by xy below away from zero for vertical moves.
  if (xy2 < kMinFrameXY2) return m;
  const float len = std::sqrt(xy2 + dz * dz);
  const Point3 D{dx / len, dy / len, dz / len};
  const float xy = std::sqrt(xy2);
  m.V = {-dy / xy, dx / xy, 0.0f};
  // The cross product D x V with the V.z = 0 terms dropped. U.z works out as xy / len, so it is
  // positive for falling moves too. For D = (0.6, 0, 0.8), V is (0, 1, 0) and U is (-0.8, 0, 0.6).
  m.U = {-D.z * m.V.y, D.z * m.V.x, D.x * m.V.y - D.y * m.V.x};
  m.ok = true;
  return m;
}

float measure_chord_deviation(const Point3& M, const Point3& A, const Point3& B) {
  const float bx = B.x - A.x, by = B.y - A.y, bz = B.z - A.z;
  const float mx = M.x - A.x, my = M.y - A.y, mz = M.z - A.z;
  const float len2 = bx * bx + by * by + bz * bz;
  if (len2 == 0.0f) return std::numeric_limits<float>::quiet_NaN();
  // t is not clamped to 0..1, so the distance is to the endless line: M = (9, 0, 3) against A =
  // (0, 0, 0), B = (4, 0, 0) gives t = 2.25 and a result of 9.
  const float t = (bx * mx + by * my + bz * mz) / len2;
  const float ex = mx - t * bx, ey = my - t * by, ez = mz - t * bz;
  return ex * ex + ey * ey + ez * ez;
}

void thin_section_points(std::vector<Point3>& points, float tolerance) {
  const std::size_t count = points.size();
  if (count <= 1) return;
  const float tol2 = tolerance * tolerance;
  std::vector<std::size_t> kept{0};
  std::size_t anchor = 0;
  std::size_t j = anchor + 2;
  while (j < count) {
    bool brk = j - anchor > kSectionRun;
    for (std::size_t m = anchor + 1; !brk && m < j; ++m) {
      brk = measure_chord_deviation(points[m], points[anchor], points[j]) > tol2;
    }
    if (brk) {
      // j - 1 is at least anchor + 1, so the anchor moves forward at every break and the loop
      // ends.
      anchor = j - 1;
      kept.push_back(anchor);
      j = anchor + 2;
    } else {
      ++j;
    }
  }
  // An anchor is at most count - 2, so the last point is never entered twice.
  kept.push_back(count - 1);
  // Copying in place works because kept rises strictly: kept[i] >= i, so no source is overwritten
  // before it is read.
  for (std::size_t i = 0; i < kept.size(); ++i) points[i] = points[kept[i]];
  points.resize(kept.size());
}

PatchBuild build_move_patch(std::span<const float> angle_sin, std::span<const float> angle_cos,
                            float R2, PatchGrid& grid, const Point3& Q, const Point3& P, float r,
                            bool thin) {
  PatchBuild out;
  out.first = grid.size();
  MoveFrame m = make_move_frame(Q, P);
  if (!m.ok) return out;
  // The horizontal part of U equals |D.z|. A rise of 0.005 over 10 gives 0.0005 and an upright
  // section; a rise of 0.05 gives 0.005 and keeps its tilt.
  if (std::sqrt(m.U.x * m.U.x + m.U.y * m.U.y) < kLevelSlope) m.U = {0.0f, 0.0f, 1.0f};
  const bool torus = R2 > 0.0f;
  std::vector<Point3> section;
  section.reserve(angle_sin.size());
  for (std::size_t k = 0; k < angle_sin.size(); ++k) {
    const float ca = angle_cos[k];
    const float sa = angle_sin[k];
    const Point3 c{ca * m.V.x + sa * m.U.x, ca * m.V.y + sa * m.U.y, ca * m.V.z + sa * m.U.z};
    Point3 p{Q.x + r * c.x, Q.y + r * c.y, Q.z + r * c.z};
    if (torus) {
      const float h = std::sqrt(c.x * c.x + c.y * c.y);
      // Scales the horizontal part of c to length 1, so the offset is R2 whatever the slope of c:
      // c = (0, 0.6, 0.8) with r = 1 and R2 = 3 gives an offset point of (0, 3.6, 0.8) from Q.
      const float f = h >= kMinHorizontal ? 1.0f / h : 0.0f;
      p.x = p.x + R2 * f * c.x;
      p.y = p.y + R2 * f * c.y;
    }
    section.push_back(p);
  }
  if (torus && thin) thin_section_points(section, kSectionThinTolerance);
  // Must follow the thinning, since readers need the row length that is really stored.
  out.points_per_row = static_cast<int>(section.size());
  const Point3 shift{P.x - Q.x, P.y - Q.y, P.z - Q.z};
  Box box;
  auto append = [&](float x, float y, float z) {
    grid.x.push_back(x);
    grid.y.push_back(y);
    grid.z.push_back(z);
    box.xmin = std::min(box.xmin, x);
    box.xmax = std::max(box.xmax, x);
    box.ymin = std::min(box.ymin, y);
    box.ymax = std::max(box.ymax, y);
  };
  for (const Point3& p : section) append(p.x, p.y, p.z);
  for (const Point3& p : section) append(p.x + shift.x, p.y + shift.y, p.z + shift.z);
  out.box = {box.xmin - kBoxMargin, box.xmax + kBoxMargin, box.ymin - kBoxMargin,
             box.ymax + kBoxMargin};
  out.ok = true;
  return out;
}

PatchBuild rebuild_deferred_move(const PatchHeader& h, std::span<const float> angle_sin,
                                 std::span<const float> angle_cos, float R2, PatchGrid& rebuild) {
  // Discards the previous rebuild, so its cuts must be taken before the next call.
  rebuild.clear();
  return build_move_patch(angle_sin, angle_cos, R2, rebuild, deferred_start(h), deferred_end(h),
                          h.f[10], false);
}

}  // namespace kvx::envelope
