/*
 * Finds where two plane segments cross by solving for the parameters of both lines, then decides
 * whether that point counts. A crossing clear of all ends is accepted at once; one at an end is
 * solved again with an end moved along a normal from normal2, so the side a segment comes from
 * decides.
 */
#include "curves/geometry/lines2d.h"

#include <cmath>

#include "curves/geometry/version_stamps.h"

namespace kvx {

// The result is the direction turned a quarter clockwise: (3, 4) has length 5 and gives (0.8,
// -0.6).
void normal2(float dx, float dy, float& nx, float& ny) {
  curves_internal::store_stamp(curves_internal::kStampDroite);
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0f) {
    nx = 0.0f;
    ny = 0.0f;
    return;
  }
  nx = dy / len;
  ny = -dx / len;
}

namespace {

// The parameters mean something only when solved is true; their default 0 would otherwise read as
// a crossing at a start point.
struct Crossing {
  bool solved = false;  // false: parallel
  float t1 = 0.0f;      // parameter on P1 -> P2
  float t2 = 0.0f;      // parameter on P3 -> P4
};

// Solves P1 + t1 (P2 - P1) = P3 + t2 (P4 - P3) by Cramer's rule on
// t1 d1 + t2 d2 = e with d1 = P2 - P1, d2 = P3 - P4, e = P3 - P1.
Crossing solve(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  const float d1x = x2 - x1, d1y = y2 - y1;
  const float d2x = x3 - x4, d2y = y3 - y4;
  const float ex = x3 - x1, ey = y3 - y1;
  // For (0,0)-(2,0) and (1,-1)-(1,1): d1 = (2, 0), d2 = (0, -2), e = (1, -1), det = -4, so t1 = -2
  // / -4 = 0.5 and t2 = -2 / -4 = 0.5.
  const float det = d1x * d2y - d2x * d1y;
  Crossing c;
  if (std::fabs(det) < kParallelDet) return c;
  c.solved = true;
  c.t1 = (ex * d2y - d2x * ey) / det;
  c.t2 = (d1x * ey - d1y * ex) / det;
  return c;
}

bool outside(float t) { return t < -kEndParameter || t > 1.0f + kEndParameter; }
bool near(float t, float v) { return std::fabs(t - v) <= kEndParameter; }

}  // namespace

void segments_intersect2(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, int& found, float& t) {
  found = 0;
  const Crossing c = solve(x1, y1, x2, y2, x3, y3, x4, y4);
  if (!c.solved) return;
  // Stored before the range tests, and not replaced by the shifted solutions below, which stay in
  // s.
  t = c.t1;
  if (outside(c.t1) || outside(c.t2)) return;
  float nx = 0.0f, ny = 0.0f;
  // Segment 2's ends are tested first, so two segments touching end to end are settled by this
  // rule.
  if (near(c.t2, 0.0f) || near(c.t2, 1.0f)) {
    normal2(x2 - x1, y2 - y1, nx, ny);
    if (near(c.t2, 0.0f)) {
      // With segment 1 along +x, P3 = (1, 0) moves to (1, -0.01). Towards P4 = (1, 1), t2 is 0.01
      // / 1.01, found; towards (1, -1) it is -0.01 / 0.99, not found.
      const Crossing s = solve(x1, y1, x2, y2, x3 + kEndShift * nx, y3 + kEndShift * ny, x4, y4);
      found = s.solved && s.t2 >= 0.0f ? 1 : 0;
    } else {
      const Crossing s = solve(x1, y1, x2, y2, x3, y3, x4 + kEndShift * nx, y4 + kEndShift * ny);
      found = s.solved && s.t2 <= 1.0f ? 1 : 0;
    }
    return;
  }
  if (near(c.t1, 0.0f) || near(c.t1, 1.0f)) {
    normal2(x3 - x4, y3 - y4, nx, ny);
    const Crossing s = solve(x1 + kEndShift * nx, y1 + kEndShift * ny, x2, y2, x3, y3, x4, y4);
    found = s.solved && s.t1 >= 0.0f ? 1 : 0;
    return;
  }
  found = 1;
}

Point3 point_at_parameter(const Point3& a, const Point3& b, float t) {
  return Point3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

}  // namespace kvx
