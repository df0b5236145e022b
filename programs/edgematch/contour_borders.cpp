#include "programs/edgematch/contour_borders.h"

#include <algorithm>
#include <cmath>

#include "programs/edgematch/border_files.h"
#include "progsvc/numio/numeric_io.h"

namespace kvx::edgematch {
namespace {

// Start values of a curve box before its points are seen (model units).
constexpr float kBoxStartMin = 99999.0f;
constexpr float kBoxStartMax = -99999.0f;

// Relative and absolute widening that makes the selection's candidate boxes safe against the
// rounding of sqdist_to_segment: a computed squared distance below dmax puts P within
// sqrt(dmax) (1 + a few ulp) of a foot point that lies in the segment's box up to a few ulp of the
// largest coordinate; these margins exceed both by orders of magnitude.
constexpr double kRadiusRelative = 1e-3;
constexpr double kCoordinateRelative = 1e-5;

GridBox grid_box(const Box& b) { return {b.xmin, b.xmax, b.ymin, b.ymax}; }

GridBox intersect(const GridBox& a, const GridBox& b) {
  return {std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
          std::min(a.ymax, b.ymax)};
}

bool finite_point(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

GridBox selection_box(const Point3& a, const Point3& b, float dmax, const Box& curve) {
  const GridBox in_curve = grid_box(curve);
  if (!finite_point(a) || !finite_point(b)) return in_curve;
  const double radius = std::sqrt(std::max(0.0, static_cast<double>(dmax)));
  const double largest = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x),
                                   std::fabs(b.y), std::fabs(b.z)});
  const double r = radius * (1.0 + kRadiusRelative) + kCoordinateRelative * (1.0 + largest);
  const GridBox widened{std::min<double>(a.x, b.x) - r, std::max<double>(a.x, b.x) + r,
                        std::min<double>(a.y, b.y) - r, std::max<double>(a.y, b.y) + r};
  return intersect(widened, in_curve);
}

namespace {

// The segment's own box of the nearness test.
Box segment_box(const Point3& a, const Point3& b) {
  return {std::min(a.x, b.x) - kBoxMargin, std::max(a.x, b.x) + kBoxMargin,
          std::min(a.y, b.y) - kBoxMargin, std::max(a.y, b.y) + kBoxMargin};
}

}  // namespace

Box curve_box(std::span<const Point3> points, int first, int last) {
  Box b{kBoxStartMin, kBoxStartMax, kBoxStartMin, kBoxStartMax};
  for (int i = first; i <= last; ++i) {
    const Point3& p = points[static_cast<std::size_t>(i)];
    if (p.x < b.xmin) b.xmin = p.x;
    if (p.x > b.xmax) b.xmax = p.x;
    if (p.y < b.ymin) b.ymin = p.y;
    if (p.y > b.ymax) b.ymax = p.y;
  }
  b.xmin -= kBoxMargin;
  b.xmax += kBoxMargin;
  b.ymin -= kBoxMargin;
  b.ymax += kBoxMargin;
  return b;
}

bool box_holds(const Box& b, const Point3& p) {
  return b.xmin <= p.x && p.x <= b.xmax && b.ymin <= p.y && p.y <= b.ymax;
}

float sqdist_to_segment(const Point3& a, const Point3& b, const Point3& p) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dz = b.z - a.z;
  const float length_sq = dx * dx + dy * dy + dz * dz;
  if (length_sq < kShortSegmentSq) {
    const float ex = b.x - p.x;
    const float ey = b.y - p.y;
    const float ez = b.z - p.z;
    return ex * ex + ey * ey + ez * ez;
  }
  const float t = (dx * (p.x - a.x) + dy * (p.y - a.y) + dz * (p.z - a.z)) / length_sq;
  Point3 q;
  if (t < 0.0f) {
    q = a;
  } else if (t > 1.0f) {
    q = b;
  } else {
    q = {a.x + t * dx, a.y + t * dy, a.z + t * dz};
  }
  const float ex = p.x - q.x;
  const float ey = p.y - q.y;
  const float ez = p.z - q.z;
  return ex * ex + ey * ey + ez * ez;
}

std::vector<CurveRange> select_curves(const CurveSet& c0, const CurveSet& c1, float dmax) {
  std::vector<CurveRange> selected;
  // No squared distance lies below a dmax that is not positive (or not a number).
  if (!(dmax > 0.0f)) return selected;
  const std::span<const Point3> points(c1.points);
  const int curves = c1.count();
  std::vector<Box> boxes(static_cast<std::size_t>(curves));
  std::vector<bool> available(static_cast<std::size_t>(curves), true);
  // Item i of the grid is the segment from point i to point i + 1; the last point of a curve
  // starts none and keeps an empty box.
  std::vector<int> curve_of(points.size(), 0);
  std::vector<GridBox> items(points.size(), GridBox{1.0, 0.0, 1.0, 0.0});
  for (int k = 0; k < curves; ++k) {
    boxes[static_cast<std::size_t>(k)] = curve_box(points, c1.first(k), c1.last(k));
    for (int i = c1.first(k); i <= c1.last(k); ++i) {
      curve_of[static_cast<std::size_t>(i)] = k;
      if (i < c1.last(k)) {
        items[static_cast<std::size_t>(i)] = selection_box(
            points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i) + 1], dmax,
            boxes[static_cast<std::size_t>(k)]);
      }
    }
  }
  const BoxGrid grid(items);

  for (int j = 0; j < c0.count(); ++j) {
    bool done = false;
    for (int pi = c0.first(j); pi <= c0.last(j) && !done; ++pi) {
      const Point3& p = c0.points[static_cast<std::size_t>(pi)];
      // Ascending segment order is ascending curve order: the first segment that passes is on
      // the first curve that the full scan would select.
      for (const int i : grid.candidates(p.x, p.y)) {
        const int k = curve_of[static_cast<std::size_t>(i)];
        if (!available[static_cast<std::size_t>(k)]) continue;
        if (!box_holds(boxes[static_cast<std::size_t>(k)], p)) continue;
        if (sqdist_to_segment(points[static_cast<std::size_t>(i)],
                              points[static_cast<std::size_t>(i) + 1], p) < dmax) {
          available[static_cast<std::size_t>(k)] = false;
          selected.push_back({c1.first(k), c1.last(k)});
          done = true;
          break;
        }
      }
    }
  }
  return selected;
}

std::vector<CurveRange> match_contours(const CurveSet& c0, const CurveSet& c1) {
  const float dmax = read_real_parameter(kDmaxFile);
  return select_curves(c0, c1, dmax);
}

NearContours::NearContours(std::span<const Point3> points, std::span<const CurveRange> selected)
    : points_(points) {
  std::vector<GridBox> items;
  for (std::size_t j = 0; j < selected.size(); ++j) {
    const Box curve = curve_box(points, selected[j].first, selected[j].last);
    curve_boxes_.push_back(curve);
    for (int i = selected[j].first; i < selected[j].last; ++i) {
      const Box own =
          segment_box(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i) + 1]);
      segment_start_.push_back(i);
      segment_curve_.push_back(static_cast<int>(j));
      segment_boxes_.push_back(own);
      items.push_back(intersect(grid_box(own), grid_box(curve)));
    }
  }
  grid_ = BoxGrid(items);
}

bool NearContours::test_near_contour(const Point3& p, float dmax) const {
  for (const int s : grid_.candidates(p.x, p.y)) {
    const std::size_t u = static_cast<std::size_t>(s);
    if (!box_holds(curve_boxes_[static_cast<std::size_t>(segment_curve_[u])], p)) continue;
    if (!box_holds(segment_boxes_[u], p)) continue;
    const std::size_t a = static_cast<std::size_t>(segment_start_[u]);
    if (dmax > sqdist_to_segment(points_[a], points_[a + 1], p)) return true;
  }
  return false;
}

void write_family_borders(int family, const NearContours& near, std::vector<Point3>& section) {
  const FamilyFiles& files = kFamilyFiles[family];
  const float dmax = read_real_parameter(kDmaxFile);
  open_curve_input(kInputUnit, files.passes);
  read_curve_header(kInputUnit);
  create_border_files(files);
  bool end_of_file = false;
  while (!end_of_file) {
    read_section(section, end_of_file);
    if (section.empty()) break;
    if (near.test_near_contour(section.front(), dmax)) {
      write_border_point(kStartBorderUnit, section.front());
    }
    if (near.test_near_contour(section.back(), dmax)) {
      write_border_point(kEndBorderUnit, section.back());
    }
  }
  numio::close(kStartBorderUnit);
  numio::close(kEndBorderUnit);
  numio::close(kInputUnit);
}

void write_contour_borders(std::span<const Point3> c1_points, std::span<const CurveRange> selected,
                           std::vector<Point3>& section) {
  const NearContours near(c1_points, selected);
  for (int family = 0; family < 2; ++family) write_family_borders(family, near, section);
}

}  // namespace kvx::edgematch
