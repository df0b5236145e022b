// Limit contour clipping: skinenv holds its profiles at the limit height z outside a contour
// drawn by the host. For each section line the contour is intersected with the line, and every
// stretch of the line outside the contour becomes a flat section segment at height z, appended
// to the line's segments; the lower envelope then stays at z or below there.
//
// Limit file (unformatted sequential): the first record is skipped whatever it holds; every
// further record holds two REALs x, y, one vertex. Consecutive vertices form the segments; a
// vertex with x above 90000 lifts the pen and no segment touches it. The end of the file or any
// failed read ends the contour. A contour is closed only when its last vertex repeats its first.
//
// Axes: for sens 0 the line lies at x = t and positions along it are y; for any other sens it
// lies at y = t and positions are x.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/envelope/cell_index.h"
#include "kernels/envelope/section_cuts.h"

namespace kvx::envelope {

struct LimitVertex {
  float x = 0.0f;
  float y = 0.0f;
};

// The contour held in memory, read once: the vertices in file order, pen lifts included.
struct LimitContour {
  std::vector<LimitVertex> vertices;
};

// A vertex with x above this lifts the pen.
inline constexpr float kLimitPenLiftX = 90000.0f;

// The contour on an open unit, read from its current position; the unit stays open. The end of
// the file or a damaged record ends it; a read the system refuses is the run-time error.
LimitContour read_limit_unit(int unit);

// The crossing of one contour segment with the line at across coordinate t: u is a vertex's
// coordinate across the line, w along it, e a further value interpolated like w. A vertex within
// 0.001 of t is first taken at t + 0.001 (u0 and u1 are updated in place), so that a line through
// a vertex crosses the contour once there, not twice. No crossing (ok 0) when both ends lie on
// one side or |u1 - u0| < 0.0001.
void intersect_limit_segment(float& u0, float w0, float e0, float& u1, float w1, float e1, float t,
                             float& w, float& e, int& ok);

// Appends the limit segments (a, z, b, z) of the line at t to `out`. Nothing is appended when the
// contour holds no segment. The crossings, between the bounds -80000 and 80000, are marked for
// duplicates (an entry within the tolerance 0.002 of a later one is dropped), sorted and paired;
// an odd count retries once with the tolerance 0.1 and then makes the whole line outside,
// (-90000, 90000). The list grows with the crossings: any number of them is paired the same way.
// This is the literal method: every segment of the contour is met on every line.
void clip_to_limit(const LimitContour& contour, float t, int sens, float z,
                   std::vector<Segment>& out);

// The crossing list of line t: the bounds -80000 and 80000, then the crossings in the order of
// the contour's segments (the duplicate marking depends on that order). False when the contour
// holds no segment (the list is then left empty). Every segment is tried.
bool limit_crossings(const LimitContour& contour, float t, int sens, std::vector<float>& list);

// Marks the duplicates of a crossing list, sorts it and appends its pairs as segments at z.
void pair_crossings(std::vector<float>& list, float z, std::vector<Segment>& out);

// The contour's segments indexed by their range across the lines, so that a line meets only the
// segments that can cross it: segment k (vertices k and k + 1, neither a pen lift) goes into the
// cells of [min u, max u] widened by a little more than the vertex nudge. The cells cover the
// lines [first, last]; a line beyond them falls into the first or the last cell, which hold
// every segment reaching beyond. Segments with a coordinate that is not finite are met by every
// line. The cell width is the line step p, made coarser where the index would grow beyond a few
// entries per segment.
struct LimitIndex {
  bool has_segment = false;
  CellIndex cells;
  std::vector<std::uint32_t> everywhere;  // ascending
};

LimitIndex index_limit(const LimitContour& contour, int sens, float first, float last, float p);

// The per-line work space of the indexed method; each thread keeps its own.
struct LimitScratch {
  std::vector<float> crossings;
  std::vector<std::uint32_t> segments;
};

// The crossing list of line t from the index: the same entries in the same order as
// limit_crossings.
bool limit_crossings(const LimitContour& contour, const LimitIndex& index, float t, int sens,
                     LimitScratch& scratch);

// clip_to_limit through the index: the same segments.
void clip_to_limit(const LimitContour& contour, const LimitIndex& index, float t, int sens, float z,
                   LimitScratch& scratch, std::vector<Segment>& out);

}  // namespace kvx::envelope
