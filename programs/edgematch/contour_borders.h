// Contour mode: the curves of the first pass (c1) that run near the start curves (c0) are
// selected, and the start and end points of the machining passes that lie near a selected curve
// are kept as border points.
//
// dmax (from dmax.dat) is compared directly with squared 3-D distances: it acts as a squared
// length here.
//
// Selection (select_curves), in the order the scan below defines it:
//   for each c0 curve in order, for each of its points P in order, for each c1 curve k not yet
//   selected, in order, whose box holds P, for each segment (A, B) of k in order:
//   sqdist_to_segment(A, B, P) < dmax selects k (its point range is appended) and the scan goes
//   on with the next c0 curve. Each c0 curve selects at most one c1 curve, each c1 curve is
//   selected at most once.
// Nearness (NearContours::test_near_contour): P is near when, for some selected curve whose box
//   holds P, some segment (A, B) whose own box holds P has dmax > sqdist_to_segment(A, B, P).
// A box is the (xmin, xmax, ymin, ymax) of a curve's points widened by kBoxMargin; a segment's
// own box is that of its two ends widened by kBoxMargin. Boxes hold their bounds.
//
// Cost: both scans look only at the segments that a uniform grid (BoxGrid) gives as candidates
// for P, in ascending order, and apply the exact tests above to them, so the results are those
// of the full scans. For the selection a segment is a candidate wherever its squared distance
// could fall below dmax (its box widened by a little more than sqrt(dmax)) inside its curve's
// box.
#pragma once

#include <span>
#include <vector>

#include "curves/geometry/box_grid.h"
#include "curves/geometry/point.h"
#include "programs/edgematch/border_input.h"

namespace kvx::edgematch {

// Widening (model units) of the curve and segment boxes on every side.
inline constexpr float kBoxMargin = 0.1f;
// Squared length (model units squared) below which a segment counts by the distance to its
// second end.
inline constexpr float kShortSegmentSq = 0.01f;

struct Box {
  float xmin = 0.0f;
  float xmax = 0.0f;
  float ymin = 0.0f;
  float ymax = 0.0f;
};

// Box of points[first..last]: from (99999, -99999) in x and y, each coordinate lowering the
// minimum or raising the maximum, then widened by kBoxMargin.
Box curve_box(std::span<const Point3> points, int first, int last);
// xmin <= p.x <= xmax and ymin <= p.y <= ymax.
bool box_holds(const Box& b, const Point3& p);

// Squared distance from p to the segment a-b: d = b - a; when |d|^2 < kShortSegmentSq the result
// is |b - p|^2; otherwise t = d . (p - a) / |d|^2 and the nearest point is a (t < 0), a + t d
// (0 <= t <= 1) or b (t > 1); the squared 3-D distance from p to it. REAL arithmetic.
float sqdist_to_segment(const Point3& a, const Point3& b, const Point3& p);

// First and last point index (from 0) of a curve.
struct CurveRange {
  int first = 0;
  int last = 0;
};

// Where the segment a-b of a curve with box `curve` can lie within a squared distance dmax of a
// point: its box widened by a little more than sqrt(dmax), inside the curve's box. Every point p
// inside the curve box with sqdist_to_segment(a, b, p) < dmax lies in it (a segment with a
// coordinate that is not finite gives the whole curve box).
GridBox selection_box(const Point3& a, const Point3& b, float dmax, const Box& curve);

// The c1 curves selected by the c0 curves, in the order selected.
std::vector<CurveRange> select_curves(const CurveSet& c0, const CurveSet& c1, float dmax);

// Reads dmax from dmax.dat, then select_curves.
std::vector<CurveRange> match_contours(const CurveSet& c0, const CurveSet& c1);

// The selected curves with their boxes, indexed for the nearness test.
class NearContours {
 public:
  NearContours(std::span<const Point3> points, std::span<const CurveRange> selected);
  bool test_near_contour(const Point3& p, float dmax) const;

 private:
  std::span<const Point3> points_;
  std::vector<Box> curve_boxes_;    // per selected curve
  std::vector<int> segment_start_;  // per candidate segment: index of its first point
  std::vector<int> segment_curve_;  // per candidate segment: its selected curve
  std::vector<Box> segment_boxes_;  // per candidate segment
  BoxGrid grid_;
};

// Contour mode for one family: reads dmax again, then writes the first and the last point of
// each pass that lies near a selected curve to the family's border files.
void write_family_borders(int family, const NearContours& near, std::vector<Point3>& section);

// Indexes the selected curves, then write_family_borders for the X and the Y family.
void write_contour_borders(std::span<const Point3> c1_points, std::span<const CurveRange> selected,
                           std::vector<Point3>& section);

}  // namespace kvx::edgematch
