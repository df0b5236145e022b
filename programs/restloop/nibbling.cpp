/*
 * Cuts out of a polyline section the parts lying within a radius of a curve and keeps the rest as
 * two-point pieces closed by markers. For one tile, interet gathers the nearby curve into a
 * SweptZone of capsules and balls; a SweptZoneIndex may then be built over the filled zone to find
 * candidates by box. nibble_section treats a segment as a parameter t from 0 to 1, unites the
 * covered ranges of t and passes the complement to write_kept_pieces, which also records cut ends
 * in BoundaryLists. Ranges are ascending flat lists, start and end alternating; curve points are
 * numbered from 1.
 */
#include "programs/restloop/nibbling.h"

#include <algorithm>
#include <cmath>

#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::restloop {
namespace {

constexpr double kSnap = static_cast<double>(0.00001f);
constexpr double kSlabNear = static_cast<double>(0.00001f);
constexpr double kFlatAxis = static_cast<double>(0.00001f);
// Slack added to the radius around a segment's box, so that rounding cannot exclude a capsule or
// ball that just touches the segment.
constexpr float kBoxMargin = 0.1f;
// Cells of the index per axis at most; wider cells keep it bounded for far-flung boxes.
constexpr int kMaxIndexCells = 512;

const Intervals kUnit{0.0f, 1.0f};
const Intervals kLine{-kWholeLine, kWholeLine};

// A short interval list on the stack: the pieces of one capsule or ball hold at most eight
// bounds.
struct SmallList {
  // A merge writes at most as many bounds as it reads, so two balls, the slab and the cylinder
  // give at most 2 + 2 + 2 + 2 = 8. A further push would be dropped without notice.
  std::array<float, 8> v{};
  std::size_t n = 0;
  void push_back(float x) {
    if (n < v.size()) v[n++] = x;
  }
  void clear() { n = 0; }
  bool empty() const { return n == 0; }
  std::span<const float> span() const { return {v.data(), n}; }
};

// The one-pass merge of two bound lists: a bound is written when the other list is outside
// (union) or inside (intersection); on a tie the second list's bound goes first.
template <typename Out>
void merge_into(std::span<const float> a, std::span<const float> b, bool unite, Out& out) {
  // The output must not be one of the inputs, since it is emptied before they are read. Both
  // inputs must be ascending and hold an even number of bounds.
  out.clear();
  std::size_t i = 0, j = 0;
  bool in_a = false, in_b = false;
  // With a = {0.2, 0.6} and b = {0.5, 0.9}, union writes 0.2, skips 0.5 and 0.6, and takes 0.9
  // from the tail; intersection writes 0.5 and 0.6.
  while (i < a.size() && j < b.size()) {
    if (b[j] <= a[i]) {
      if (unite ? !in_a : in_a) out.push_back(b[j]);
      in_b = !in_b;
      ++j;
    } else {
      if (unite ? !in_b : in_b) out.push_back(a[i]);
      in_a = !in_a;
      ++i;
    }
  }
  // When one list runs out we are outside it, so the rest of the other belongs whole to a union
  // and adds nothing to an intersection.
  if (unite) {
    for (; i < a.size(); ++i) out.push_back(a[i]);
    for (; j < b.size(); ++j) out.push_back(b[j]);
  }
}

Intervals merge(const Intervals& a, const Intervals& b, bool unite) {
  Intervals out;
  out.reserve(a.size() + b.size());
  merge_into(a, b, unite, out);
  return out;
}

// Keeps a root from being exactly 0 or 1: 1.000004 becomes 0.99999. A bound of exactly 0 or 1 in a
// kept range therefore marks the segment's own end, which the piece writers test to tell it from a
// cut.
double snap_root(double t) {
  if (std::fabs(t - 1.0) < kSnap) return static_cast<double>(0.99999f);
  if (std::fabs(t) < kSnap) return static_cast<double>(0.00001f);
  return t;
}

// Moves a slab bound off 0 or 1 but, unlike snap_root, keeps its side: 1.000004 becomes 1.00005.
// The step of 0.00005 is larger than the 0.00001 of snap_root, so a slab bound and a ball root
// near the same end stay distinct.
double nudge(double t) {
  if (std::fabs(t) <= kSlabNear)
    return t <= 0.0 ? static_cast<double>(-0.00005f) : static_cast<double>(0.00005f);
  if (std::fabs(t - 1.0) <= kSlabNear) {
    return t <= 1.0 ? static_cast<double>(0.99995f) : static_cast<double>(1.00005f);
  }
  return t;
}

void solve_small(double a, double b, double c, SmallList& out);
void capsule_small(const Point3& pf, const Point3& df, float radius_sq, float length,
                   SmallList& out);
void sphere_small(const Point3& p, const Point3& d, float radius_sq, const Point3& centre,
                  SmallList& out);

float dot(const std::array<float, 3>& r, const Point3& p) {
  return r[0] * p.x + r[1] * p.y + r[2] * p.z;
}

// The entry is a curve point number counted from 1, not a position in the span; readers subtract
// 1.
void push_sphere(SweptZone& zone, std::int32_t index, int limit) {
  if (static_cast<int>(zone.spheres.size()) >= limit) {
    fatal_error(kMemoryErrorNumber, "procedure interet variable nsphere");
  }
  zone.spheres.push_back(index);
}

// The intervals of one segment inside the swept zone, visiting the capsules and spheres given
// (all of them when the lists are null); false when they cover [0, 1]. `v` is scratch.
bool collect_union(const Point3& p, const Point3& d, std::span<const Point3> curve_points,
                   const SweptZone& zone, float radius_sq, const WindowRecord& grown,
                   const std::vector<std::int32_t>* capsules,
                   const std::vector<std::int32_t>* spheres, Intervals& u, Intervals& v) {
  // The union so far is in u and the next one is written to v, then they are swapped, because a
  // merge cannot overwrite its input. After a false return the caller must not use either list.
  u.clear();
  SmallList in;
  const std::size_t nc = capsules != nullptr ? capsules->size() : zone.capsules.size();
  for (std::size_t k = 0; k < nc; ++k) {
    const Capsule& c =
        zone.capsules[capsules != nullptr ? static_cast<std::size_t>((*capsules)[k]) : k];
    // The capsule box holds only its centre line; the radius is already in the grown box. This
    // test is needed with an index too, because a query returns capsules by cell and not by exact
    // box.
    if (!(c.xmax >= grown.xmin && c.xmin <= grown.xmax && c.ymax >= grown.ymin &&
          c.ymin <= grown.ymax)) {
      continue;
    }
    Point3 pc, dc;
    float length = 0.0f;
    transform_to_cylinder_frame(p, d, c, pc, dc, length);
    capsule_small(pc, dc, radius_sq, length, in);
    if (in.empty()) continue;
    merge_into(in.span(), u, true, v);
    if (covers_unit_interval(v)) return false;
    u.swap(v);
  }
  const std::size_t ns = spheres != nullptr ? spheres->size() : zone.spheres.size();
  for (std::size_t k = 0; k < ns; ++k) {
    const std::int32_t entry =
        zone.spheres[spheres != nullptr ? static_cast<std::size_t>((*spheres)[k]) : k];
    const Point3& centre = curve_points[static_cast<std::size_t>(entry - 1)];
    sphere_small(p, d, radius_sq, centre, in);
    if (in.empty()) continue;
    merge_into(in.span(), u, true, v);
    u.swap(v);
    if (covers_unit_interval(u)) return false;
  }
  return true;
}

const SmallList kSmallUnit = [] {
  SmallList l;
  l.push_back(0.0f);
  l.push_back(1.0f);
  return l;
}();
const SmallList kSmallLine = [] {
  SmallList l;
  l.push_back(-kWholeLine);
  l.push_back(kWholeLine);
  return l;
}();

// Solves a t^2 + 2 b t + c = 0, so b is half the usual linear coefficient. For a = 4, b = -4, c =
// 3 the discriminant is 4, the middle is 1 and the roots are 0.5 and 1.5.
void solve_small(double a, double b, double c, SmallList& out) {
  out.clear();
  const double disc = b * b - a * c;
  // A tangent line or a NaN gives no interval. A zero-length segment against a ball has a = b = 0
  // and leaves here too, before the division by a.
  if (!(disc > 0.0)) return;
  const double m = -b / a;
  const double t1 = m - std::sqrt(disc) / a;
  const double t2 = 2.0 * m - t1;
  out.push_back(static_cast<float>(snap_root(t1)));
  out.push_back(static_cast<float>(snap_root(t2)));
}

// Works in the capsule's own frame, with its axis along z from 0 to length. The capsule is the
// infinite cylinder cut with the union of two end balls and the slab between the end planes. For
// radius 1, length 10, start (-2, 0, 5) and direction (4, 0, 0), the cylinder gives 0.25 and 0.75,
// the balls nothing and the slab the whole line, so the result is {0.25, 0.75}.
void capsule_small(const Point3& pf, const Point3& df, float radius_sq, float length,
                   SmallList& out) {
  out.clear();
  const double p1 = pf.x, p2 = pf.y, p3 = pf.z;
  const double d1 = df.x, d2 = df.y, d3 = df.z;
  const double r2 = radius_sq, l = length;
  const double a = d1 * d1 + d2 * d2, b = d1 * p1 + d2 * p2, c = p1 * p1 + p2 * p2 - r2;
  SmallList cylinder;
  // A segment parallel to the axis never crosses the cylinder wall: it is inside for all t or for
  // none, and the quadratic would divide by zero.
  if (a == 0.0) {
    if (c < 0.0) cylinder = kSmallLine;
  } else {
    solve_small(a, b, c, cylinder);
  }
  // The capsule lies inside its cylinder, so a cylinder range clear of [0, 1] ends the work before
  // the balls and slab are solved.
  if (cylinder.empty() || cylinder.v[0] >= static_cast<double>(1.001f) ||
      cylinder.v[cylinder.n - 1] <= static_cast<double>(-0.001f)) {
    return;
  }
  const double dd = d1 * d1 + d2 * d2 + d3 * d3;
  const double dp = d1 * p1 + d2 * p2 + d3 * p3;
  const double pp = p1 * p1 + p2 * p2 + p3 * p3;
  SmallList start_ball, end_ball, slab, both, all, caps;
  solve_small(dd, dp, pp - r2, start_ball);
  // The same ball equation with the centre moved to (0, 0, l), expanded so that the dot products
  // already formed are reused.
  solve_small(dd, dp - l * d3, pp - r2 - 2.0 * l * p3 + l * l, end_ball);
  // Almost perpendicular to the axis, the segment does not usefully cross the end planes, and
  // dividing by d3 would blow up; its start height alone decides.
  if (std::fabs(d3) < kFlatAxis) {
    if (0.0 <= p3 && p3 <= l) slab = kSmallLine;
  } else {
    double ta = -p3 / d3, tb = (l - p3) / d3;
    nudge_slab_bounds(ta, tb);
    // A segment running against the axis meets the far plane first, so the bounds are put in order
    // before the merge.
    slab.push_back(static_cast<float>(std::min(ta, tb)));
    slab.push_back(static_cast<float>(std::max(ta, tb)));
  }
  merge_into(start_ball.span(), end_ball.span(), true, both);
  merge_into(both.span(), slab.span(), true, all);
  merge_into(all.span(), cylinder.span(), false, caps);
  // A line meets a convex body in one interval. Any other count of bounds is treated as no cut.
  if (caps.n != 2) return;
  merge_into(caps.span(), kSmallUnit.span(), false, out);
}

// The roots are not clipped to [0, 1], unlike those of a capsule; the final complement does that.
void sphere_small(const Point3& p, const Point3& d, float radius_sq, const Point3& centre,
                  SmallList& out) {
  const double wx = static_cast<double>(p.x) - centre.x, wy = static_cast<double>(p.y) - centre.y,
               wz = static_cast<double>(p.z) - centre.z;
  const double dx = d.x, dy = d.y, dz = d.z;
  const double a = dx * dx + dy * dy + dz * dz;
  const double b = dx * wx + dy * wy + dz * wz;
  const double c = wx * wx + wy * wy + wz * wz - static_cast<double>(radius_sq);
  solve_small(a, b, c, out);
}

}  // namespace

void reset_boundary_lists(BoundaryLists& lists) {
  for (auto& l : lists.lists) l.clear();
}

// b is 1 where a kept piece starts and 2 where it ends, so family 1 uses lists 1 and 2, and family
// 2 uses lists 3 and 4.
void store_boundary_point(BoundaryLists& lists, int b, int family, const Point3& p) {
  lists.list(2 * (family - 1) + b).push_back(p);
}

// Builds axes h, g and u, with u along the segment, h horizontal and g = u x h. sqlength must be
// the squared distance from a to b and above zero, as it is divided by. From (0, 0, 0) to (3, 4,
// 0) the length is 5, u = (0.6, 0.8, 0), h = (0.8, -0.6, 0) and g = (0, 0, -1).
Capsule make_capsule(const Point3& a, const Point3& b, float sqlength) {
  Capsule c;
  const float length = std::sqrt(sqlength);
  const float ux = (b.x - a.x) / length, uy = (b.y - a.y) / length, uz = (b.z - a.z) / length;
  // For a nearly vertical segment s approaches zero, so a fixed horizontal axis replaces the
  // division.
  if (std::fabs(std::fabs(uz) - 1.0f) < 0.0001f) {
    c.h = {1.0f, 0.0f, 0.0f};
  } else {
    const float s = std::sqrt(1.0f - uz * uz);
    c.h = {uy / s, -ux / s, 0.0f};
  }
  c.u = {ux, uy, uz};
  c.g = {-c.h[1] * uz, c.h[0] * uz, c.h[1] * ux - c.h[0] * uy};
  // The start point in the new axes, stored so that a transform needs just three dot products and
  // a subtraction.
  c.origin = {dot(c.h, a), dot(c.g, a), dot(c.u, a)};
  c.length = length;
  c.xmin = std::min(a.x, b.x);
  c.xmax = std::max(a.x, b.x);
  c.ymin = std::min(a.y, b.y);
  c.ymax = std::max(a.y, b.y);
  return c;
}

// Refills the zone for one tile. Curve segments are compared with the tile by their bare boxes,
// residue points by boxes grown by the radius.
void interet(const WindowRecord& tile, const CurvePieces& pieces, float short_segment_limit,
             float radius, SweptZone& zone, int limit) {
  zone.capsules.clear();
  zone.spheres.clear();
  const std::span<const Point3> pts = pieces.points;
  for (int k = 0; k < pieces.window_count(); ++k) {
    const WindowRow& w = pieces.windows[static_cast<std::size_t>(k)];
    if (w.xmin > tile.xmax || w.xmax < tile.xmin || w.ymin > tile.ymax || w.ymax < tile.ymin) {
      continue;
    }
    // Point i pairs with point i + 1 and the loop stops before the window's last point, so no
    // segment joins two windows.
    for (std::int32_t i = pieces.first[static_cast<std::size_t>(k)];
         i < pieces.last[static_cast<std::size_t>(k)]; ++i) {
      const Point3& a = pts[static_cast<std::size_t>(i - 1)];
      const Point3& b = pts[static_cast<std::size_t>(i)];
      if (std::min(a.x, b.x) > tile.xmax || std::max(a.x, b.x) < tile.xmin ||
          std::min(a.y, b.y) > tile.ymax || std::max(a.y, b.y) < tile.ymin) {
        continue;
      }
      const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      const float sq = dx * dx + dy * dy + dz * dz;
      // The limit is a squared length. With 0.01, a segment 0.2 long (0.04) becomes a capsule and
      // one 0.05 long (0.0025) becomes two balls, which avoids dividing by a tiny length.
      // Neighbouring short segments enter their common point twice, which leaves the union
      // unchanged.
      if (sq > short_segment_limit) {
        if (static_cast<int>(zone.capsules.size()) >= limit) {
          fatal_error(kMemoryErrorNumber, "procedure interet variable ner");
        }
        zone.capsules.push_back(make_capsule(a, b, sq));
      } else {
        // Room for both ends is checked first, so that a pair is not half stored.
        if (static_cast<int>(zone.spheres.size()) + 2 > limit) {
          fatal_error(kMemoryErrorNumber, "procedure interet variable nsphere");
        }
        push_sphere(zone, i, limit);
        push_sphere(zone, i + 1, limit);
      }
    }
  }
  for (std::int32_t i = pieces.residue_first(); i < pieces.residue_end(); ++i) {
    const Point3& p = pts[static_cast<std::size_t>(i - 1)];
    if (p.x - radius <= tile.xmax && p.x + radius >= tile.xmin && p.y - radius <= tile.ymax &&
        p.y + radius >= tile.ymin) {
      push_sphere(zone, i, limit);
    }
  }
}

// The index stores positions in the zone's lists, so the zone must stay unchanged while the index
// is used.
SweptZoneIndex::SweptZoneIndex(const SweptZone& zone, std::span<const Point3> curve_points,
                               float radius)
    : points_(curve_points), zone_(zone) {
  float xmin = 1e30f, xmax = -1e30f, ymin = 1e30f, ymax = -1e30f;
  for (const Capsule& c : zone.capsules) {
    xmin = std::min(xmin, c.xmin);
    xmax = std::max(xmax, c.xmax);
    ymin = std::min(ymin, c.ymin);
    ymax = std::max(ymax, c.ymax);
  }
  for (std::int32_t e : zone.spheres) {
    const Point3& p = curve_points[static_cast<std::size_t>(e - 1)];
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  // An empty zone leaves the start values crossed; it gets a single cell at the origin.
  if (xmin > xmax) xmin = xmax = ymin = ymax = 0.0f;
  // The cell is as wide as the query box of a zero-length segment: 2.2 for radius 1. A curve 10
  // wide then takes int(10 / 2.2) + 1 = 5 cells.
  cell_ = std::max(2.0f * radius + 0.2f, 1e-3f);
  const float span = std::max(xmax - xmin, ymax - ymin);
  if (!(span / cell_ < static_cast<float>(kMaxIndexCells))) {
    cell_ = std::isfinite(span) ? span / static_cast<float>(kMaxIndexCells - 1) : 1e30f;
  }
  x0_ = xmin;
  y0_ = ymin;
  nx_ = std::clamp(static_cast<int>((xmax - xmin) / cell_) + 1, 1, kMaxIndexCells);
  ny_ = std::clamp(static_cast<int>((ymax - ymin) / cell_) + 1, 1, kMaxIndexCells);
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  capsule_cells_.assign(cells, {});
  sphere_cells_.assign(cells, {});
  // A capsule is entered in all cells its box touches, so a query can meet it more than once.
  for (std::size_t k = 0; k < zone.capsules.size(); ++k) {
    const Capsule& c = zone.capsules[k];
    int ia, ib, ja, jb;
    cell_range(c.xmin, c.xmax, x0_, nx_, ia, ib);
    cell_range(c.ymin, c.ymax, y0_, ny_, ja, jb);
    for (int j = ja; j <= jb; ++j) {
      for (int i = ia; i <= ib; ++i) {
        capsule_cells_[static_cast<std::size_t>(i + j * nx_)].push_back(
            static_cast<std::int32_t>(k));
      }
    }
  }
  // A ball goes only into the cell of its centre, because the query box already includes the
  // radius.
  for (std::size_t k = 0; k < zone.spheres.size(); ++k) {
    const Point3& p = curve_points[static_cast<std::size_t>(zone.spheres[k] - 1)];
    int ia, ib, ja, jb;
    cell_range(p.x, p.x, x0_, nx_, ia, ib);
    cell_range(p.y, p.y, y0_, ny_, ja, jb);
    sphere_cells_[static_cast<std::size_t>(ia + ja * nx_)].push_back(static_cast<std::int32_t>(k));
  }
  seen_.assign(zone.capsules.size(), 0);
}

void SweptZoneIndex::cell_range(float lo, float hi, float origin, int count, int& a, int& b) const {
  // Clamped to the grid: boxes beyond it fall into its border cells. NaN goes to cell 0.
  const float fa = (lo - origin) / cell_, fb = (hi - origin) / cell_;
  // The value is limited while still a float, since converting one too large for an int is
  // undefined.
  a = fa > 0.0f ? static_cast<int>(std::min(fa, static_cast<float>(count - 1))) : 0;
  b = fb > 0.0f ? static_cast<int>(std::min(fb, static_cast<float>(count - 1))) : 0;
  // Keeps the range from running backwards when the upper end is NaN or below the grid and the
  // lower end is not.
  if (!(fb > 0.0f) && fa > 0.0f) b = a;
}

// Although const, a query changes stamp_ and seen_, so one index cannot serve two threads at once.
void SweptZoneIndex::query(float xmin, float xmax, float ymin, float ymax,
                           std::vector<std::int32_t>& capsules,
                           std::vector<std::int32_t>& spheres) const {
  capsules.clear();
  spheres.clear();
  int ia, ib, ja, jb;
  cell_range(xmin, xmax, x0_, nx_, ia, ib);
  cell_range(ymin, ymax, y0_, ny_, ja, jb);
  // A new stamp marks all capsules unseen without clearing the array. When the counter wraps to 0,
  // old stamps could match again, so the array is cleared and counting restarts at 1.
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 1;
  }
  for (int j = ja; j <= jb; ++j) {
    for (int i = ia; i <= ib; ++i) {
      const std::size_t cell = static_cast<std::size_t>(i + j * nx_);
      for (std::int32_t k : capsule_cells_[cell]) {
        if (seen_[static_cast<std::size_t>(k)] == stamp_) continue;
        seen_[static_cast<std::size_t>(k)] = stamp_;
        capsules.push_back(k);
      }
      for (std::int32_t k : sphere_cells_[cell]) {
        const Point3& p =
            points_[static_cast<std::size_t>(zone_.spheres[static_cast<std::size_t>(k)] - 1)];
        if (p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax) spheres.push_back(k);
      }
    }
  }
  // Ascending order makes the union take pieces in the same order as a walk over the full lists,
  // so ties are settled alike with or without an index.
  std::sort(capsules.begin(), capsules.end());
  std::sort(spheres.begin(), spheres.end());
}

// first and last are point numbers from 1, and radius_sq must be the square of radius. Results are
// appended to kept and boundary, which are not cleared here. Segments are handled singly: three
// untouched points give two pieces, or six entries with their markers.
void nibble_section(std::span<const Point3> section, int first, int last,
                    std::span<const Point3> curve_points, const SweptZone& zone, float radius_sq,
                    float radius, std::vector<Point3>& kept, int family, BoundaryLists& boundary,
                    const SweptZoneIndex* index) {
  Intervals u, v;
  std::vector<std::int32_t> capsules, spheres;
  for (int i = first; i < last; ++i) {
    const Point3& p = section[static_cast<std::size_t>(i - 1)];
    const Point3& q = section[static_cast<std::size_t>(i)];
    const Point3 d{q.x - p.x, q.y - p.y, q.z - p.z};
    WindowRecord grown;
    if (d.x < 0.0f) {
      grown.xmin = p.x + d.x - radius - kBoxMargin;
      grown.xmax = p.x + radius + kBoxMargin;
    } else {
      grown.xmin = p.x - radius - kBoxMargin;
      grown.xmax = p.x + d.x + radius + kBoxMargin;
    }
    if (d.y < 0.0f) {
      grown.ymin = p.y + d.y - radius - kBoxMargin;
      grown.ymax = p.y + radius + kBoxMargin;
    } else {
      grown.ymin = p.y - radius - kBoxMargin;
      grown.ymax = p.y + d.y + radius + kBoxMargin;
    }
    bool open = false;
    if (index != nullptr) {
      index->query(grown.xmin, grown.xmax, grown.ymin, grown.ymax, capsules, spheres);
      open = collect_union(p, d, curve_points, zone, radius_sq, grown, &capsules, &spheres, u, v);
    } else {
      open = collect_union(p, d, curve_points, zone, radius_sq, grown, nullptr, nullptr, u, v);
    }
    if (!open) continue;
    // A covered range {0.25, 0.75} leaves {0, 0.25, 0.75, 1}. Two ranges that only touch, {0, 0.5,
    // 0.5, 1}, are not reported as full cover, but their complement {0, 0, 0.5, 0.5} is emptied by
    // drop_empty_intervals and nothing is kept.
    const Intervals k = u.empty() ? kUnit : drop_empty_intervals(complement_intervals(u, kUnit));
    write_kept_pieces(p, d, k, kept, family, boundary);
  }
}

// The direction is only rotated, while the point is also shifted. Lengths are preserved, so a t
// found in this frame holds for the original segment.
void transform_to_cylinder_frame(const Point3& p, const Point3& d, const Capsule& c, Point3& pc,
                                 Point3& dc, float& length) {
  pc = {dot(c.h, p) - c.origin[0], dot(c.g, p) - c.origin[1], dot(c.u, p) - c.origin[2]};
  dc = {dot(c.h, d), dot(c.g, d), dot(c.u, d)};
  length = c.length;
}

namespace {
Intervals to_intervals(const SmallList& l) {
  return Intervals(l.v.begin(), l.v.begin() + static_cast<std::ptrdiff_t>(l.n));
}
}  // namespace

Intervals intersect_capsule(const Point3& pf, const Point3& df, float radius_sq, float length) {
  SmallList out;
  capsule_small(pf, df, radius_sq, length, out);
  return to_intervals(out);
}

Intervals intersect_sphere(const Point3& p, const Point3& d, float radius_sq,
                           const Point3& centre) {
  SmallList out;
  sphere_small(p, d, radius_sq, centre, out);
  return to_intervals(out);
}

Intervals solve_segment_quadratic(double a, double b, double c) {
  SmallList out;
  solve_small(a, b, c, out);
  return to_intervals(out);
}

void nudge_slab_bounds(double& ta, double& tb) {
  ta = nudge(ta);
  tb = nudge(tb);
}

Intervals unite_intervals(const Intervals& a, const Intervals& b) { return merge(a, b, true); }
Intervals intersect_intervals(const Intervals& a, const Intervals& b) { return merge(a, b, false); }

Intervals complement_in_line(const Intervals& a) {
  if (a.empty()) return kLine;
  Intervals out;
  out.reserve(a.size() + 2);
  if (!(a.front() <= -99998.0f)) out.push_back(-kWholeLine);
  out.insert(out.end(), a.begin(), a.end());
  if (!(a.back() >= 99998.0f)) out.push_back(kWholeLine);
  return out;
}

Intervals complement_intervals(const Intervals& a, const Intervals& b) {
  return intersect_intervals(complement_in_line(a), b);
}

// One interval must span [0, 1] by itself; touching intervals are not joined. The list is
// ascending, so a start beyond 1 ends the search.
bool covers_unit_interval(const Intervals& a) {
  for (std::size_t k = 0; k + 1 < a.size(); k += 2) {
    if (a[k] > 1.0f) return false;
    if (a[k] <= 0.0f && a[k + 1] >= 1.0f) return true;
  }
  return false;
}

Intervals drop_empty_intervals(const Intervals& a) {
  Intervals out;
  for (std::size_t k = 0; k + 1 < a.size(); k += 2) {
    if (a[k] == a[k + 1]) continue;
    out.push_back(a[k]);
    out.push_back(a[k + 1]);
  }
  return out;
}

void write_kept_pieces(const Point3& p, const Point3& d, const Intervals& k,
                       std::vector<Point3>& kept, int family, BoundaryLists& boundary) {
  if (k.empty()) return;
  const Point3 marker{kWholeLine, kWholeLine, kWholeLine};
  auto at = [&](float t) { return Point3{p.x + t * d.x, p.y + t * d.y, p.z + t * d.z}; };
  const std::size_t n = k.size();
  Point3 q = at(k.front());
  if (k.front() != 0.0f) store_boundary_point(boundary, 1, family, q);
  kept.push_back(q);
  bool end = true;
  // Inner bounds alternate between the end of one piece and the start of the next, which requires
  // k to hold whole pairs.
  for (std::size_t m = 1; m + 1 < n; ++m) {
    q = at(k[m]);
    store_boundary_point(boundary, end ? 2 : 1, family, q);
    kept.push_back(q);
    if (end) kept.push_back(marker);
    end = !end;
  }
  q = at(k.back());
  if (k.back() != 1.0f) store_boundary_point(boundary, 2, family, q);
  kept.push_back(q);
  kept.push_back(marker);
}

// The points must differ, since the components are divided by their distance.
void unit_direction(const Point3& a, const Point3& b, Point3& u, float& length) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  length = std::sqrt(dx * dx + dy * dy + dz * dz);
  u = {dx / length, dy / length, dz / length};
}

// Like solve_small, but closeness to an end is measured as a distance: with length 10, a root of
// 0.99995 is 0.0005 from the end and becomes 0.999. The replacement is still a fraction of the
// segment.
Intervals solve_segment_quadratic_scaled(double a, double b, double c, double length) {
  const double disc = b * b - a * c;
  if (!(disc > 0.0)) return {};
  const double m = -b / a;
  const double t1 = m - std::sqrt(disc) / a;
  const double t2 = 2.0 * m - t1;
  auto snap = [&](double t) {
    if (std::fabs(t - 1.0) * length < static_cast<double>(0.001f)) {
      return static_cast<double>(0.999f);
    }
    if (std::fabs(t) * length < static_cast<double>(0.001f)) return static_cast<double>(0.00001f);
    return t;
  };
  return {static_cast<float>(snap(t1)), static_cast<float>(snap(t2))};
}

Intervals solve_segment_quadratic_retry(double a, double b, double c) {
  auto solve = [&](double cc, Intervals& out) {
    out.clear();
    const double disc = b * b - a * cc;
    if (!(disc > 0.0)) return;
    const double m = -b / a;
    const double t1 = m - std::sqrt(disc) / a;
    out = {static_cast<float>(t1), static_cast<float>(2.0 * m - t1)};
  };
  Intervals roots;
  solve(c, roots);
  if (roots.empty()) return roots;
  auto near_end = [](float t) { return std::fabs(t) < 1e-6f || std::fabs(t - 1.0f) < 1e-6f; };
  if (near_end(roots[0]) || near_end(roots[1])) {
    numio::console_list({"anciennes valeurs:", roots[0], roots[1]});
    // Lowering c widens the interval on both sides. For a = 1, b = -0.5, c = 0 the roots 0 and 1
    // become about -0.0001 and 1.0001. This is done once, and the new roots are not tested again.
    solve(c - 0.0001 * a, roots);
    if (!roots.empty()) numio::console_list({"nouvelles valeurs: ", roots[0], roots[1]});
  }
  return roots;
}

// Unlike write_kept_pieces, an uncut segment end is written only when i == kk for the start or j -
// kk == 1 for the end, and it then enters the boundary lists as well. An uncut segment meeting
// neither condition, k = {0, 1}, adds nothing.
void write_joined_pieces(const Point3& p, const Point3& d, const Intervals& k,
                         std::vector<Point3>& kept, int i, int j, int kk, int family,
                         BoundaryLists& boundary) {
  if (k.empty()) return;
  const Point3 marker{kWholeLine, kWholeLine, kWholeLine};
  auto at = [&](float t) { return Point3{p.x + t * d.x, p.y + t * d.y, p.z + t * d.z}; };
  const std::size_t n = k.size();
  if (k.front() != 0.0f || i == kk) {
    const Point3 q = at(k.front());
    store_boundary_point(boundary, 1, family, q);
    kept.push_back(q);
  }
  bool end = true;
  for (std::size_t m = 1; m + 1 < n; ++m) {
    const Point3 q = at(k[m]);
    store_boundary_point(boundary, end ? 2 : 1, family, q);
    kept.push_back(q);
    if (end) kept.push_back(marker);
    end = !end;
  }
  // The marker goes with the end point: without one the piece stays open, and what the next call
  // appends continues it.
  if (k.back() != 1.0f || j - kk == 1) {
    const Point3 q = at(k.back());
    store_boundary_point(boundary, 2, family, q);
    kept.push_back(q);
    kept.push_back(marker);
  }
}

}  // namespace kvx::restloop
