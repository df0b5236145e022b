// The bands and lines of a skinenv run.
//
// Lines are taken in bands of width W: a band keeps the spheres of the cloud's moves that reach
// it, built in file order from the cloud held in memory; each line cuts them with its vertical
// plane, adds the limit segments at height z outside the limit contour, and samples the lower
// envelope with the adaptive writer.
//
// A move from Q to P: the window test first (a move that misses stores nothing); then, unless
// its XY length squared is below 0.0001, the interior spheres Q + i/(m+1) (P - Q), i = 1..m,
// m = INT(d / c), that lie in both windows; then the end spheres (Q unless within 0.01 of the
// last end sphere in x, y and z; P always). Every move is short, however long.
// The interior spheres in the windows are a contiguous run of i, since each coordinate moves
// monotonically with i; the fast method finds the run's ends by bisection, the literal method
// tests every i. Both store the same spheres in the same order.
#pragma once

#include <vector>

#include "kernels/envelope/cell_index.h"
#include "kernels/envelope/limit_clip.h"
#include "kernels/envelope/point_chains.h"
#include "kernels/envelope/profile_writers.h"
#include "programs/skinenv/skin_job.h"

namespace kvx::skinenv {

enum class MoveMethod { literal, bisection };
// Cuts of a line: every sphere of the band tested (literal), or only those of the line's cell of
// the band's sphere index (indexed); the same circle sections in the same order. The line's
// evaluation follows the same choice (every listed record at each sample, or those in reach).
enum class CutMethod { literal, indexed };

struct SkinBand {
  float bs = 99999.0f;
  float be = -99999.0f;
  float across_lo = 0.0f, across_hi = 0.0f;
  float along_lo = 0.0f, along_hi = 0.0f;
  std::vector<envelope::Sphere> spheres;
  // Spheres by across coordinate: a sphere is in every cell its reach rs touches.
  envelope::CellIndex sphere_cells;
  bool opens_at(float t) const { return t >= be || t <= bs; }
};

// The band of line t, with the along window from the profile range [start, end].
SkinBand open_band(const SkinSetup& setup, const envelope::ToolpathChains& cloud, float t,
                   float start, float end, MoveMethod method = MoveMethod::bisection);

// The limit contour of a run with its segments indexed by their range across the lines.
struct SkinLimit {
  envelope::LimitContour contour;
  envelope::LimitIndex index;
};
SkinLimit index_skin_limit(const SkinSetup& setup, envelope::LimitContour contour);

// The limit crossings of a line: every segment of the contour tried (literal), or only those
// of the line's cell of the index (indexed); the same crossings in the same order.
enum class LimitMethod { literal, indexed };

// The limit segments and sphere cuts of line t into `sweep`; a line holding too many of them
// stops the run ("lr"). The work space of one line: each thread keeps its own.
struct SkinLineWork {
  envelope::LineSweep sweep;
  std::vector<envelope::Sphere> candidates;
  envelope::LimitScratch limit;
};
void cut_line(const SkinSetup& setup, const SkinBand& band, const SkinLimit& limit, float t,
              SkinLineWork& work, CutMethod method = CutMethod::indexed,
              LimitMethod limit_method = LimitMethod::indexed);

// The profile of line t from the cuts in `sweep`; [start, end] is the saved profile range.
envelope::ProfileLine write_line(const SkinSetup& setup, float t, float start, float end,
                                 envelope::LineSweep& sweep);

}  // namespace kvx::skinenv
